#!/usr/bin/env python3
"""Checks the layer rule of ARCHITECTURE.md over src/.

App -> UI -> Features -> Services -> Core -> Storage -> Platform: a file may
include its own layer and the layers to its right, never one to its left.
DesignSystem sits beside the chain: it may include Storage and Platform, and
only App, UI and Features may include it. Prints each include that breaks the
rule and exits 1 when there is any.
"""
import os
import re
import sys

CHAIN = ["App", "UI", "Features", "Services", "Core", "Storage", "Platform"]
DESIGN = "DesignSystem"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    top = path.split("/", 1)[0]
    return top if top in CHAIN or top == DESIGN else None


def allowed(src, dst):
    if src == dst:
        return True
    if dst == DESIGN:
        return src in ("App", "UI", "Features")
    if src == DESIGN:
        return dst in ("Storage", "Platform")
    return CHAIN.index(dst) > CHAIN.index(src)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    broken = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            src = layer_of(rel)
            if src is None:
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                dst = layer_of(m.group(1))
                if dst is not None and not allowed(src, dst):
                    line = text.count("\n", 0, m.start()) + 1
                    broken.append(f"src/{rel}:{line}: {src} includes {dst} ({m.group(1)})")
    for b in broken:
        print(b)
    if broken:
        print(f"{len(broken)} include(s) break the layer rule (see ARCHITECTURE.md)")
        return 1
    print("layer rule holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
