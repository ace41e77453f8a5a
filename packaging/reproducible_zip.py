#!/usr/bin/env python3
"""A zip that is the same bytes whoever builds it, wherever and whenever: its members in
sorted order, each dated SOURCE_DATE_EPOCH (UTC), with only its mode kept (0755 for
programs, 0644 for the rest), no owner and no extra fields.
    reproducible_zip.py SOURCE_DATE_EPOCH ZIP FOLDER FILE...
FILE is a file inside FOLDER, each named: a folder, which may hold files left from an
older build, is refused."""

import os
import sys
import time
import zipfile


def main():
    epoch, out, folder, *entries = sys.argv[1:]
    # A zip's times start in 1980.
    date = time.gmtime(max(int(epoch), 315532800))[:6]
    folders = [entry for entry in entries if os.path.isdir(os.path.join(folder, entry))]
    if folders:
        sys.exit("reproducible_zip.py: name each file, not the folder %s" % ", ".join(folders))
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name in sorted(set(entries)):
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
