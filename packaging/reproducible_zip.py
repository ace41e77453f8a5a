#!/usr/bin/env python3
"""A zip that is the same bytes whoever builds it, wherever and whenever: its members in
sorted order, each dated SOURCE_DATE_EPOCH (UTC), with only its mode kept (0755 for
programs, 0644 for the rest), no owner and no extra fields.
    reproducible_zip.py SOURCE_DATE_EPOCH ZIP FOLDER ENTRY...
ENTRY is a file or folder inside FOLDER; folders are taken whole."""

import os
import sys
import time
import zipfile


def members(folder, entries):
    for entry in entries:
        path = os.path.join(folder, entry)
        if os.path.isdir(path):
            for parent, dirs, files in os.walk(path):
                dirs.sort()
                for name in files:
                    yield os.path.relpath(os.path.join(parent, name), folder)
        else:
            yield entry


def main():
    epoch, out, folder, *entries = sys.argv[1:]
    # A zip's times start in 1980.
    date = time.gmtime(max(int(epoch), 315532800))[:6]
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name in sorted(set(members(folder, entries))):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo(name.replace(os.sep, "/"), date_time=date)
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
