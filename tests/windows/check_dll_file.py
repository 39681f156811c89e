#!/usr/bin/env python3
"""Checks the built Windows plug-in file itself: a 64-bit DLL exporting
VSTPluginMain, needing no DLL that a Windows machine does not have (MinGW's
runtime, zlib, libpng), and carrying the version resource that Explorer and
hosts show.

    check_dll_file.py Sarnith.dll
"""

import sys

import pefile

EXPECTED_STRINGS = {
    "CompanyName": "VELBO-AUDIO",
    "FileDescription": "Sarnith",
    "FileVersion": "1.0.0",
    "ProductName": "Sarnith",
    "ProductVersion": "1.0.0",
}
STRING_TABLE = "040904E4"  # US English, Windows-1252
TRANSLATION = [(0x0409, 1252)]
FIXED_VERSION = (1, 0, 0, 0)

# Windows system DLLs; anything else would have to be shipped next to the plug-in.
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)
SYSTEM_DLLS = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "dwmapi.dll",
    "comctl32.dll", "uxtheme.dll", "opengl32.dll", "crypt32.dll", "bcrypt.dll", "secur32.dll", "dxgi.dll",
}


def decode(text):
    return text.decode("utf-8") if isinstance(text, bytes) else text


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)


def check_architecture_and_exports(pe, checks):
    checks.expect(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "not x86-64")
    checks.expect(pe.is_dll(), "not a DLL")
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    exports = [decode(s.name) for s in directory.symbols if s.name] if directory else []
    checks.expect("VSTPluginMain" in exports, f"VSTPluginMain not exported (exports: {exports})")


def check_imports(pe, checks):
    imported = sorted(decode(entry.dll).lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    foreign = [d for d in imported if d not in SYSTEM_DLLS and not d.startswith(SYSTEM_DLL_PREFIXES)]
    checks.expect(not foreign, f"needs DLLs that Windows does not have: {foreign}")
    print("imports:", " ".join(imported))


def string_tables(pe):
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            if decode(entry.Key) == "StringFileInfo":
                yield from entry.StringTable


def translations(pe):
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            if decode(entry.Key) == "VarFileInfo":
                for var in entry.Var:
                    value = var.entry.get(b"Translation") or var.entry.get("Translation")
                    # pefile gives "0x0409 0x04e4": language, code page, ...
                    words = [int(word, 16) for word in decode(value or "").split()]
                    yield from zip(words[0::2], words[1::2])


def check_version_resource(pe, checks):
    tables = list(string_tables(pe))
    checks.expect([decode(t.LangID).upper() for t in tables] == [STRING_TABLE],
                  f"string tables {[decode(t.LangID) for t in tables]}, expected one {STRING_TABLE}")
    strings = {decode(k): decode(v) for t in tables for k, v in t.entries.items()}
    for key, expected in EXPECTED_STRINGS.items():
        checks.expect(strings.get(key) == expected, f"{key} is {strings.get(key)!r}, expected {expected!r}")

    found = list(translations(pe))
    checks.expect(found == TRANSLATION, f"Translation {found}, expected {TRANSLATION}")

    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    checks.expect(fixed is not None, "no fixed file info")
    if fixed is not None:
        version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
        checks.expect(version == FIXED_VERSION, f"fixed file version {version}, expected {FIXED_VERSION}")
    print("version strings:", strings)


def main(path):
    pe = pefile.PE(path)
    checks = Checks()
    check_architecture_and_exports(pe, checks)
    check_imports(pe, checks)
    check_version_resource(pe, checks)
    for failure in checks.failures:
        print("FAILED:", failure)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
