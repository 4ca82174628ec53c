/*
 * Entry point that hands the command line to run_application and returns its exit status.
 */
#include "quorvane/main/run_application.hpp"

int main(int argc, char** argv) { return quorvane::main::run_application(argc, argv); }
