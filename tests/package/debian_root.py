"""A minimal Debian root (debootstrap --variant=minbase) in the build tree,
with the packages that the package under test depends on, made once and
kept: the Debian package's test installs and purges it there, with no
network. It is made again only when the package comes to need more.
The mirror is the one this machine's apt sources name for its own release,
so the project names no host of its own."""
import pathlib
import re
import shutil
import subprocess
import time

READY_MARK = ".stroven-root-ready"


def release_codename(os_release=pathlib.Path("/etc/os-release")):
    for line in os_release.read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    raise RuntimeError(f"{os_release} names no VERSION_CODENAME")


def source_entries(apt=pathlib.Path("/etc/apt")):
    """(types, uris, suites) of every enabled apt source, both formats."""
    files = [apt / "sources.list"] + sorted((apt / "sources.list.d").glob("*"))
    for path in files:
        if not path.is_file():
            continue
        text = path.read_text()
        if path.suffix == ".sources":
            for stanza in re.split(r"\n\s*\n", text):
                fields = {}
                for line in stanza.splitlines():
                    if ":" in line and not line.startswith(("#", " ")):
                        key, value = line.split(":", 1)
                        fields[key.strip().lower()] = value.split()
                if fields.get("enabled", ["yes"])[0] != "no":
                    yield fields.get("types", []), fields.get("uris", []), fields.get("suites", [])
        elif path.suffix == ".list" or path.name == "sources.list":
            for line in text.splitlines():
                words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
                if len(words) >= 3:
                    yield [words[0]], [words[1]], [words[2]]


def mirror_for(codename):
    for types, uris, suites in source_entries():
        if "deb" in types and codename in suites and uris:
            return uris[0]
    raise RuntimeError(f"no apt source of this machine serves {codename}")


def make(root, include):
    """The root with the packages named in include, made now unless a whole
    one with them is there already; returns the seconds its making took (0
    when it was there)."""
    root = pathlib.Path(root)
    mark = root / READY_MARK
    if mark.exists() and set(include) <= set(mark.read_text().split()):
        return 0.0
    shutil.rmtree(root, ignore_errors=True)
    root.parent.mkdir(parents=True, exist_ok=True)
    codename = release_codename()
    started = time.monotonic()
    command = ["debootstrap", "--variant=minbase"]
    if include:
        command.append("--include=" + ",".join(sorted(include)))
    result = subprocess.run(command + [codename, str(root), mirror_for(codename)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        tail = "\n".join(result.stdout.splitlines()[-15:])
        shutil.rmtree(root, ignore_errors=True)
        raise RuntimeError(f"debootstrap failed ({result.returncode}):\n{tail}")
    mark.write_text("\n".join(sorted(include)) + "\n")
    return time.monotonic() - started
