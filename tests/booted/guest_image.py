"""The booted guest's files, made in its folder of the build tree:

- guest-root/: a Debian root of this machine's release with systemd, udev and
  kmod (debootstrap --variant=minbase, made once and kept, as the Debian
  package's test makes its root), the packages that the .debs under test
  depend on, the kernel's modules that the guest loads, the agent that runs
  the host's requests, and a user for the quick start;
- disk.img: that root as an ext4 image (mke2fs -d: no mount, no loop
  device), made anew for every run, so every run starts on a fresh system;
- initramfs.cpio: busybox and the modules that mount the root;
- the kernel: the test machine's (Debian's stock kernel, tests/machine).
"""
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).absolute().parent
sys.path.insert(0, str(HERE.parent / "package"))
sys.path.insert(0, str(HERE.parent / "machine"))
import debian_root  # noqa: E402
import make_image  # noqa: E402

# What a booted Debian with systemd needs, with python3 for the agent and
# the key reader.
BASE_PACKAGES = ["systemd", "systemd-sysv", "udev", "kmod", "passwd", "procps", "python3"]
# The kernel's modules the guest may load: its devices (virtio, input, the
# serial port), file systems and what they need. The rest (sound, network,
# graphics) are left out to keep the image small.
MODULE_FOLDERS = ["arch", "block", "crypto", "fs", "lib", "mm", "virt", "drivers/virtio", "drivers/input",
                  "drivers/char", "drivers/block", "drivers/acpi", "drivers/platform", "drivers/pci"]
ROOT_MODULES = ["virtio_pci", "virtio_blk", "crc32c_generic", "ext4"]
QUICK_START_USER = "tester"
DISK_MB = 2048
# Timers and services of a fresh Debian that would run in the middle of a case.
MASKED = ["apt-daily.timer", "apt-daily-upgrade.timer", "e2scrub_all.timer", "fstrim.timer",
          "systemd-timesyncd.service"]


class GuestError(Exception):
    pass


def run(command, **options):
    result = subprocess.run([str(word) for word in command], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, **options)
    if result.returncode != 0:
        raise GuestError(f"{' '.join(map(str, command))} failed:\n{result.stdout}")
    return result.stdout


def package_name(deb):
    return run(["dpkg-deb", "-f", deb, "Package"]).strip()


def dependencies(debs):
    """The packages the .debs depend on (the first of each alternative),
    less the .debs' own."""
    own = {package_name(deb) for deb in debs}
    needed = set()
    for deb in debs:
        for field in ("Depends", "Pre-Depends"):
            text = run(["dpkg-deb", "-f", deb, field]).strip()
            for choice in text.split(","):
                name = choice.split("|")[0].split("(")[0].split(":")[0].strip()
                if name and name not in own:
                    needed.add(name)
    return sorted(needed)


def add_modules(root, kernel_root):
    source = make_image.module_folder(kernel_root)
    target = root / "lib" / "modules" / source.name
    if (target / "modules.dep").exists():
        return
    for folder in MODULE_FOLDERS:
        if (source / "kernel" / folder).exists():
            shutil.copytree(source / "kernel" / folder, target / "kernel" / folder, dirs_exist_ok=True)
    for leftover in source.glob("modules.builtin*"):
        shutil.copy(leftover, target / leftover.name)
    run([make_image.depmod(), "-b", root, source.name])


def customise(root):
    """The guest's own settings over the plain root; done again each run
    (cheap), so a change here needs no new root."""
    guest = HERE / "guest"
    (root / "usr/local/sbin").mkdir(parents=True, exist_ok=True)
    (root / "usr/local/bin").mkdir(parents=True, exist_ok=True)
    shutil.copy(guest / "agent.py", root / "usr/local/sbin/stroven-agent")
    shutil.copy(guest / "keys_seen.py", root / "usr/local/bin/keys-seen")
    shutil.copy(guest / "squat_marker.py", root / "usr/local/bin/squat-marker")
    units = root / "etc/systemd/system"
    shutil.copy(guest / "stroven-agent.service", units / "stroven-agent.service")
    wants = units / "multi-user.target.wants"
    wants.mkdir(parents=True, exist_ok=True)
    link = wants / "stroven-agent.service"
    if not link.is_symlink():
        link.symlink_to("/etc/systemd/system/stroven-agent.service")
    for unit in MASKED:
        masked = units / unit
        if not masked.is_symlink():
            masked.unlink(missing_ok=True)
            masked.symlink_to("/dev/null")
    # A machine id of its own: with none, systemd takes the boot for the
    # first and would ask for settings on the console.
    (root / "etc/machine-id").write_text("5c2a1f0e7b9d4e61a3c8f4b2d6e0a917\n")
    (root / "etc/hostname").write_text("booted\n")
    (root / "etc/fstab").write_text("/dev/vda / ext4 rw 0 1\n")
    passwd = (root / "etc/passwd").read_text()
    if f"\n{QUICK_START_USER}:" not in passwd:
        run(["chroot", root, "useradd", "--create-home", "--shell", "/bin/bash", QUICK_START_USER])


def make(folder, kernel_cache, debs):
    """Makes the guest's files under folder; returns (kernel, initramfs,
    disk, seconds spent on debootstrap)."""
    folder = pathlib.Path(folder)
    root = folder / "guest-root"
    try:
        seconds = debian_root.make(root, BASE_PACKAGES + dependencies(debs))
    except (RuntimeError, OSError) as error:
        raise GuestError(f"no Debian root for the guest: {error}")
    kernel_cache = pathlib.Path(kernel_cache)
    kernel = kernel_cache / "kernel.elf"
    kernel_root = kernel_cache / "package" / "root"
    if not kernel.exists() or not kernel_root.exists():
        raise GuestError(f"no kernel in {kernel_cache}: build the test machine's image first (target vm_image)")
    add_modules(root, kernel_root)
    customise(root)
    modules = make_image.module_folder(kernel_root)
    initramfs = folder / "initramfs.cpio"
    initramfs.write_bytes(make_image.make_initramfs(HERE / "guest" / "init", modules,
                                                   make_image.modules_in_order(modules, ROOT_MODULES)))
    disk = folder / "disk.img"
    disk.unlink(missing_ok=True)
    run(["mke2fs", "-q", "-t", "ext4", "-F", "-L", "booted", "-d", root, disk, f"{DISK_MB}M"])
    return kernel, initramfs, disk, seconds
