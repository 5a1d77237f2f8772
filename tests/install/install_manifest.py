"""The build tree's install_manifest.txt lists what the last install from it
put where: a user removes a `cmake --install --prefix /usr` with it. The
tests install and pack from the same build tree, so they put back the list
they found."""
import contextlib
import pathlib


@contextlib.contextmanager
def kept(build):
    manifest = pathlib.Path(build) / "install_manifest.txt"
    before = manifest.read_bytes() if manifest.exists() else None
    try:
        yield
    finally:
        if before is None:
            manifest.unlink(missing_ok=True)
        else:
            manifest.write_bytes(before)
