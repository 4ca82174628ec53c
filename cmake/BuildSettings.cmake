# Secrets fixed at build time. Development defaults come from
# config/build-settings.dev.json; a release build passes its own values.
# The same values reach C++ (generated header) and the UI build (generated JSON).

file(READ "${PROJECT_SOURCE_DIR}/config/build-settings.dev.json" _qv_dev_json)

function(qv_setting var json_key regex what)
  string(JSON _dev GET "${_qv_dev_json}" "${json_key}")
  set(${var} "${_dev}" CACHE STRING "${what}")
  # A build tree configured before a development value changed case still
  # holds the old spelling: take the current one.
  string(TOUPPER "${${var}}" _upper)
  string(TOUPPER "${_dev}" _dev_upper)
  if(NOT "${${var}}" MATCHES "${regex}" AND _upper STREQUAL _dev_upper)
    set(${var} "${_dev}" CACHE STRING "${what}" FORCE)
  endif()
  if(NOT "${${var}}" MATCHES "${regex}")
    message(FATAL_ERROR "${var} must be ${what}")
  endif()
  if("${${var}}" STREQUAL "${_dev}")
    set(_qv_dev_values ON PARENT_SCOPE)
  endif()
endfunction()

# CMake's regular expressions have no {n}: spell the repetitions out.
string(REPEAT "[0-9a-f]" 64 _hex64)
string(REPEAT "[0-9a-f]" 70 _hex70)
string(REPEAT "[0-9a-f]" 128 _hex128)
# The seal key is used as its ASCII bytes, so its case is part of the key.
string(REPEAT "[0-9A-F]" 4 _g4)
string(REPEAT "[0-9A-F]" 8 _g8)
string(REPEAT "[0-9A-F]" 12 _g12)

set(_qv_dev_values OFF)
qv_setting(QV_HASH_SALT hash_salt "^${_hex64}$"
  "64 lowercase hex digits: the salt of the resume hash")
qv_setting(QV_CONFIG_PASSPHRASE config_passphrase "^${_hex70}$"
  "70 lowercase hex digits: the configuration passphrase, also the backup key")
qv_setting(QV_STAFF_DIGEST staff_digest "^${_hex128}$"
  "128 lowercase hex digits: SHA-512 of the staff passphrase")
qv_setting(QV_SEAL_KEY seal_key
  "^${_g8}-${_g4}-${_g4}-${_g4}-${_g12}$"
  "a 36-character GUID in upper-case hex digits: the seal key of the sealed resume file")
if(_qv_dev_values)
  message(STATUS "Build settings: development values in use (not for release)")
endif()

set(QV_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in"
  "${QV_GENERATED_DIR}/quorvane/build_settings.hpp" @ONLY)
# What the page needs: the seal key stays on the native side.
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.json.in"
  "${QV_GENERATED_DIR}/ui-build-settings.json" @ONLY)
set(QV_UI_BUILD_SETTINGS "${QV_GENERATED_DIR}/ui-build-settings.json")

add_library(quorvane_settings INTERFACE)
target_include_directories(quorvane_settings INTERFACE "${QV_GENERATED_DIR}")
