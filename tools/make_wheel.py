#!/usr/bin/env python3
"""Packs the codec module as a wheel that pip installs with nothing else:
alternate_codec-VERSION-py3-none-any.whl, its entries in order and dated
SOURCE_DATE_EPOCH (or 1980, the earliest a zip holds), so that the same
module always makes the same bytes.

    tools/make_wheel.py MODULE PTH VERSION FOLDER

PTH, installed beside the module, makes the codec and its error handler
known by name at every interpreter's start, and imports the module only
when one of them is first asked for.
"""
import base64
import hashlib
import os
import sys
import time
import zipfile
from pathlib import Path


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def main():
    module, pth, version, folder = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4])
    info = f"alternate_codec-{version}.dist-info"
    files = {
        "alternate_codec.py": module.read_bytes(),
        "alternate_codec.pth": pth.read_bytes(),
        f"{info}/METADATA": (
            "Metadata-Version: 2.1\n"
            "Name: alternate-codec\n"
            f"Version: {version}\n"
            "Summary: The alternate character set of alttopc as a Python codec\n"
            "License: MIT\n"
            "Requires-Python: >=3.7\n").encode(),
        f"{info}/WHEEL": (
            "Wheel-Version: 1.0\n"
            "Generator: alttopc tools/make_wheel.py\n"
            "Root-Is-Purelib: true\n"
            "Tag: py3-none-any\n").encode(),
    }
    record = "".join(record_line(name, data) for name, data in files.items()) + f"{info}/RECORD,,\n"
    files[f"{info}/RECORD"] = record.encode()
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "0")), 315532800)
    date = time.gmtime(epoch)[:6]
    folder.mkdir(parents=True, exist_ok=True)
    wheel = folder / f"alternate_codec-{version}-py3-none-any.whl"
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            entry = zipfile.ZipInfo(name, date_time=date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            archive.writestr(entry, data)


if __name__ == "__main__":
    main()
