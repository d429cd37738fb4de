"""Running the Windows programs under wine, as the test user or, for the
permission cases, as an ordinary user who cannot write everywhere as root can."""

import hashlib
import os
import tempfile
from pathlib import Path

PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR",
                                  Path(__file__).resolve().parents[2] / "build-windows"))
# Wine keeps a prefix only for the user who owns it and the folder above it,
# and that user must reach it: not under the build folder, which may lie in a
# folder closed to others, but in the temporary folder, one per build.
_BUILD = hashlib.sha1(os.environ.get("WINEPREFIX", "").encode()).hexdigest()[:12]
ORDINARY_USER_PREFIX = os.path.join(tempfile.gettempdir(), f"alttopc-wine-user-{_BUILD}", "prefix")
# The ordinary user's runtime folder, beside its prefix (wine_prefix.py makes it).
ORDINARY_USER_RUNTIME = os.path.join(os.path.dirname(ORDINARY_USER_PREFIX), "runtime")
# Wine 10 asks for a runtime folder of the user's own (XDG_RUNTIME_DIR), as
# a desktop session gives one, and says so at every start where there is
# none: a folder of the tests' own, closed to others, where the caller has
# none.
if not os.environ.get("XDG_RUNTIME_DIR"):
    _RUNTIME = os.path.join(tempfile.gettempdir(), f"alttopc-runtime-{os.geteuid()}")
    os.makedirs(_RUNTIME, mode=0o700, exist_ok=True)
    os.chmod(_RUNTIME, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = _RUNTIME
# No display: wine runs console programs headless.
ENVIRONMENT = {**{name: value for name, value in os.environ.items() if name != "DISPLAY"},
               "WINEDEBUG": "-all", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def as_ordinary_user(argv):
    if os.geteuid() != 0:
        return argv
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", *argv]


def ordinary_user_environment():
    if os.geteuid() != 0:
        return ENVIRONMENT
    return dict(ENVIRONMENT, WINEPREFIX=ORDINARY_USER_PREFIX,
                HOME=os.path.dirname(ORDINARY_USER_PREFIX), XDG_RUNTIME_DIR=ORDINARY_USER_RUNTIME)
