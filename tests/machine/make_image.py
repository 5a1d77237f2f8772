#!/usr/bin/env python3
"""Makes the test machine's boot files once and keeps them in CACHE:
kernel.elf, the ELF kernel of Debian's stock package (the one that
linux-image-amd64 depends on; fetched with apt-get download and unpacked,
never installed), and initramfs.cpio: busybox, the init script, and the
kernel modules the tests need, with their dependencies, in loading order.

    make_image.py CACHE INIT_SCRIPT

Nothing is done when both files are newer than the init script and this
script; the package itself is kept in CACHE/package/.
"""
import lzma
import os
import pathlib
import shutil
import stat
import subprocess
import sys

import extract_kernel

META_PACKAGE = "linux-image-amd64"
# Input (evdev, uinput), the shares (9p over virtio PCI), and overlay for
# the guest's /tmp over the host's.
MODULES = ["evdev", "uinput", "virtio_pci", "9pnet_virtio", "9p", "overlay"]
BUSYBOX = "/bin/busybox"


class ImageError(Exception):
    pass


def run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    if result.returncode != 0:
        raise ImageError(f"{' '.join(command)} failed:\n{result.stdout}")
    return result.stdout


def kernel_package():
    """The versioned kernel package the meta package depends on."""
    for attempt in range(2):
        result = subprocess.run(["apt-cache", "depends", META_PACKAGE], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        for line in result.stdout.splitlines():
            words = line.split()
            if len(words) == 2 and words[0] == "Depends:" and words[1].startswith("linux-image-"):
                return words[1]
        if attempt == 0:  # package lists missing or old
            run(["apt-get", "update", "-q"])
    raise ImageError(f"{META_PACKAGE} depends on no linux-image package")


def unpacked_kernel(cache):
    """The package's files under CACHE/package/root, fetched once."""
    folder = cache / "package"
    root = folder / "root"
    if (folder / "done").exists():
        return root
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    package = kernel_package()
    run(["apt-get", "download", package], cwd=folder)
    debs = list(folder.glob(package + "_*.deb"))
    if len(debs) != 1:
        raise ImageError(f"apt-get download {package} left no package file in {folder}")
    run(["dpkg-deb", "-x", str(debs[0]), str(root)])
    debs[0].unlink()
    (folder / "done").touch()
    return root


def module_folder(root):
    folders = list((root / "lib" / "modules").iterdir())
    if len(folders) != 1:
        raise ImageError(f"expected one kernel version in {root}/lib/modules")
    return folders[0]


def modules_in_order(modules, wanted_modules=MODULES):
    """The wanted modules and their dependencies, each after what it needs
    (modules.dep lists a module's needs, the last to be loaded first)."""
    depends = {}
    for line in (modules / "modules.dep").read_text().splitlines():
        name, _, needs = line.partition(":")
        depends[name] = needs.split()
    by_name = {pathlib.Path(path).name.split(".ko")[0].replace("-", "_"): path for path in depends}
    order = []

    def add(path):
        if path in order:
            return
        for need in reversed(depends[path]):
            add(need)
        order.append(path)

    for wanted in wanted_modules:
        if wanted not in by_name:
            raise ImageError(f"the kernel has no module {wanted} (built in?)")
        add(by_name[wanted])
    return order


class Cpio:
    """A newc archive, as the kernel unpacks an initramfs."""

    def __init__(self):
        self.data, self.inode = bytearray(), 1

    def add(self, name, mode, content=b"", rdev=(0, 0)):
        fields = [self.inode, mode, 0, 0, 1, 0, len(content), 0, 0, rdev[0], rdev[1],
                  len(name) + 1, 0]
        self.inode += 1
        self.data += b"070701" + "".join(f"{field:08x}" for field in fields).encode()
        self.data += name.encode() + b"\0"
        self.pad()
        self.data += content
        self.pad()

    def pad(self):
        self.data += b"\0" * (-len(self.data) % 4)

    def finish(self):
        self.add("TRAILER!!!", 0)
        return bytes(self.data)


def module_file(path):
    """A module's name and content as insmod takes it: uncompressed (newer
    kernel packages ship modules.ko.xz)."""
    if path.suffix == ".ko":
        return path.name, path.read_bytes()
    if path.suffix == ".xz":
        return path.stem, lzma.decompress(path.read_bytes())
    raise ImageError(f"{path}: a module compressed in a way this script does not know")


def depmod():
    found = shutil.which("depmod") or next(
        (path for path in ("/usr/sbin/depmod", "/sbin/depmod") if os.path.exists(path)), None)
    if found is None:
        raise ImageError("no depmod: install kmod (scripts/setup.sh)")
    return found


def make_initramfs(init_script, modules, order):
    cpio = Cpio()
    for folder in ("bin", "dev", "proc", "sys", "host", "modules"):
        cpio.add(folder, stat.S_IFDIR | 0o755)
    cpio.add("dev/console", stat.S_IFCHR | 0o600, rdev=(5, 1))
    cpio.add("init", stat.S_IFREG | 0o755, init_script.read_bytes())
    cpio.add("bin/busybox", stat.S_IFREG | 0o755, pathlib.Path(BUSYBOX).read_bytes())
    names = []
    for path in order:
        name, content = module_file(modules / path)
        names.append(name)
        cpio.add("modules/" + name, stat.S_IFREG | 0o644, content)
    cpio.add("modules/order", stat.S_IFREG | 0o644, "".join(n + "\n" for n in names).encode())
    return cpio.finish()


def up_to_date(outputs, inputs):
    if not all(path.exists() for path in outputs):
        return False
    oldest = min(path.stat().st_mtime for path in outputs)
    return all(path.stat().st_mtime <= oldest for path in inputs)


def make(cache, init_script):
    kernel, initramfs = cache / "kernel.elf", cache / "initramfs.cpio"
    if up_to_date([kernel, initramfs], [init_script, pathlib.Path(__file__)]):
        return
    if not pathlib.Path(BUSYBOX).exists():
        raise ImageError(f"no {BUSYBOX}: install busybox-static (scripts/setup.sh)")
    root = unpacked_kernel(cache)
    modules = module_folder(root)
    if not (modules / "modules.dep").exists():
        run([depmod(), "-b", str(root), modules.name])
    images = list((root / "boot").glob("vmlinuz-*"))
    if len(images) != 1:
        raise ImageError(f"expected one vmlinuz in {root}/boot")
    elf = extract_kernel.decompress(extract_kernel.payload(images[0].read_bytes()))
    if not elf.startswith(extract_kernel.ELF_MAGIC):
        raise ImageError(f"{images[0]}: its payload is no ELF kernel")
    image = make_initramfs(init_script, modules, modules_in_order(modules))
    for path, content in ((kernel, elf), (initramfs, image)):
        partial = path.with_suffix(".partial")
        partial.write_bytes(content)
        os.replace(partial, path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    cache, init_script = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    cache.mkdir(parents=True, exist_ok=True)
    try:
        make(cache, init_script)
    except (ImageError, ValueError, OSError) as error:
        sys.exit(f"make_image: {error}")


if __name__ == "__main__":
    main()
