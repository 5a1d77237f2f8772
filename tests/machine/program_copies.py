"""Copies of built programs, with the library beside them, in a fresh
folder under the host's /tmp, for machine cases that cannot run them where
they were built: a build under the host's /tmp (the guest covers it with a
/tmp of its own, through which the host's must show), or programs run by
the cases' unprivileged user, who cannot enter a checkout in a home folder
of mode 0700. Every user may read and run the copies. They are real files
(a link would lead back to where the user cannot go), and the library goes
into lib/ beside bin/, where the programs' RUNPATH ($ORIGIN/../lib) finds it.
"""
import contextlib
import pathlib
import shutil
import tempfile

LIBRARY_GLOB = "libstroven.so*"


@contextlib.contextmanager
def program_copies(paths):
    """Yields the bin/ folder of copies of the programs at paths (and of the
    library of each one's build), removed again afterwards."""
    with tempfile.TemporaryDirectory(prefix="stroven-vm-", dir="/tmp") as folder:
        copy = pathlib.Path(folder)
        for part in ("bin", "lib"):
            (copy / part).mkdir()
        for path in map(pathlib.Path, paths):
            shutil.copy(path, copy / "bin" / path.name)
            for found in (path.parent.parent / "lib").glob(LIBRARY_GLOB):
                shutil.copy(found, copy / "lib" / found.name)  # follows links: real files
        for opened in (copy, copy / "bin", copy / "lib"):
            opened.chmod(0o755)  # a temporary folder is its maker's alone
        for made in [*(copy / "bin").iterdir(), *(copy / "lib").iterdir()]:
            made.chmod(0o755)
        yield copy / "bin"
