#!/usr/bin/env python3
"""Opens a sealed resume file with tools other than the program's own:
the layout by hand, SM3, SM4 and HMAC-SM3 with the openssl command line, the
inflate with Python's zlib. Usage: check_sealed_file.py SEALED CONTENT KEY_HEX
with the seal key in the environment variable QV_SEAL_KEY.
Importable: take_apart() and open_data() serve the end-to-end tests too."""
import os
import subprocess
import sys
import tempfile
import zlib

P = 0xFFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF
A = P - 3
B = 0x28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93


class SealError(Exception):
    pass


def openssl(*args, data):
    return subprocess.run(["openssl", *args], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def curve_y(x, odd):
    """The y of the point with this x and parity, or None when x is not on the curve."""
    rhs = (x * x * x + A * x + B) % P
    y = pow(rhs, (P + 1) // 4, P)
    if x >= P or y * y % P != rhs:
        return None
    return y if y % 2 == odd else P - y


def take_apart(sealed):
    """(tag, wrapped key, cipher text) of a sealed file; SealError when the layout is wrong."""
    if sealed[:4] != b"\x94\xcd\x07\xe8":
        raise SealError("array header or format number")
    if sealed[4:6] != b"\xc4\x20" or sealed[38:40] != b"\xc4\x61":
        raise SealError("bin headers of h and k")
    tag, wrapped = sealed[6:38], sealed[40:137]
    kind = sealed[137]
    width = {0xC4: 1, 0xC5: 2, 0xC6: 4}.get(kind)
    if width is None:
        raise SealError("bin header of d")
    length = int.from_bytes(sealed[138:138 + width], "big")
    data = sealed[138 + width:]
    if len(data) != length or length % 16 != 0:
        raise SealError("length of d")
    smallest = 1 if length < 256 else 2 if length < 65536 else 4
    if width != smallest:
        raise SealError("d's bin header is not the smallest form")
    # C1 must be a compressed point of the curve.
    if wrapped[0] not in (2, 3):
        raise SealError("C1 is not compressed")
    if curve_y(int.from_bytes(wrapped[1:33], "big"), wrapped[0] & 1) is None:
        raise SealError("C1 is not on the curve")
    return tag, wrapped, data


def open_data(data, tag, content_key, seal_key):
    """The content: checks the tag under the seal key, decrypts and inflates d."""
    sm4_key = openssl("dgst", "-sm3", "-binary", data=content_key)[:16]
    with tempfile.NamedTemporaryFile() as cipher:
        cipher.write(data)
        cipher.flush()
        stream = openssl("enc", "-d", "-sm4-ecb", "-K", sm4_key.hex(), "-in", cipher.name,
                         data=b"")
    if stream[:2] != b"\x78\xda":
        raise SealError("zlib header is not 78 DA")
    expected_tag = openssl("dgst", "-sm3", "-binary", "-hmac", seal_key.decode(), data=data)
    if expected_tag != tag:
        raise SealError("the tag does not match")
    inflater = zlib.decompressobj()
    content = inflater.decompress(stream) + inflater.flush()
    if not inflater.eof or inflater.unused_data:
        raise SealError("d does not hold exactly one whole zlib stream")
    return content


def main():
    sealed = open(sys.argv[1], "rb").read()
    content = open(sys.argv[2], "rb").read()
    content_key = bytes.fromhex(sys.argv[3])
    seal_key = os.environ["QV_SEAL_KEY"].encode("ascii")
    try:
        tag, _wrapped, data = take_apart(sealed)
        if open_data(data, tag, content_key, seal_key) != content:
            raise SealError("the inflated content differs")
    except SealError as e:
        print("sealed file check failed: %s" % e, file=sys.stderr)
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
