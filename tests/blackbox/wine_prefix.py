"""Makes the wine prefixes that the Windows tests share, so that their one-time
set-up (a few seconds, and messages on standard error) is over before they
run: one for the user running the tests and, when that is root, one for the
ordinary user of the permission cases (wine takes a prefix only from its
owner). Fails, not skips, where wine is missing. With --remove, after the
tests, the ordinary user's prefix goes (over a gigabyte, in the temporary
folder, one for each build folder); the other lies in the build folder."""

import os
import shutil
import subprocess
import sys

from wine import ORDINARY_USER_PREFIX, ORDINARY_USER_RUNTIME, as_ordinary_user


def boot(prefix, environment, wrap):
    result = subprocess.run(wrap(["wineboot", "--init"]), capture_output=True, timeout=300,
                            env=environment)
    subprocess.run(wrap(["wineserver", "--wait"]), timeout=300, env=environment)
    return result


def make_prefix(prefix, environment, wrap=lambda argv: argv):
    environment = dict(environment, WINEPREFIX=prefix, DISPLAY="")
    result = boot(prefix, environment, wrap)
    if result.returncode != 0 and os.path.isdir(prefix):
        # A prefix that an earlier wine made (before wine32 came, say) may no
        # longer start: it is made anew.
        shutil.rmtree(prefix, ignore_errors=True)
        result = boot(prefix, environment, wrap)
    if result.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c")):
        sys.exit(f"wine could not make its prefix in {prefix}: "
                 f"{result.stderr.decode(errors='replace')}")
    check_finished(prefix, environment, wrap)
    print(f"wine prefix ready in {prefix}")


def check_finished(prefix, environment, wrap):
    """A prefix is finished when wine starts a program in it without setting
    anything up first: its update stamp and its drives are there, and a
    program's run says nothing of its own. A wine that still had set-up to do
    does it in that run, which is asked again a few times."""
    for name in [".update-timestamp", "dosdevices/c:", "dosdevices/z:", "system.reg"]:
        if not os.path.lexists(os.path.join(prefix, name)):
            sys.exit(f"wine's prefix in {prefix} lacks {name}: its set-up did not finish")
    environment = dict(environment, WINEDEBUG="-all")
    # Run from the prefix, which its owner can always reach: the tests' own
    # folder may lie in one closed to the ordinary user (a fresh mktemp -d),
    # and wine says so on standard error.
    for _ in range(3):
        result = subprocess.run(wrap(["wine", "cmd", "/c", "echo", "ready"]), capture_output=True,
                                timeout=300, env=environment, cwd=prefix)
        subprocess.run(wrap(["wineserver", "--wait"]), timeout=300, env=environment)
        if result.returncode == 0 and result.stdout.strip() == b"ready" and not result.stderr:
            return
    sys.exit(f"wine's prefix in {prefix} still sets itself up at each start: "
             f"{result.returncode} {result.stdout!r} {result.stderr.decode(errors='replace')}")


def remove_ordinary_user_prefix():
    home = os.path.dirname(ORDINARY_USER_PREFIX)
    if os.path.isdir(ORDINARY_USER_PREFIX):
        subprocess.run(as_ordinary_user(["wineserver", "--kill"]), timeout=60,
                       env=dict(os.environ, WINEPREFIX=ORDINARY_USER_PREFIX, HOME=home))
    shutil.rmtree(home, ignore_errors=True)
    print(f"removed {home}")


if sys.argv[1:] == ["--remove"]:
    if os.geteuid() == 0:
        remove_ordinary_user_prefix()
    sys.exit(0)
make_prefix(os.environ["WINEPREFIX"], os.environ)
if os.geteuid() == 0:
    home = os.path.dirname(ORDINARY_USER_PREFIX)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    os.chown(home, 65534, 65534)
    os.makedirs(ORDINARY_USER_RUNTIME, mode=0o700)
    os.chown(ORDINARY_USER_RUNTIME, 65534, 65534)
    make_prefix(ORDINARY_USER_PREFIX,
                dict(os.environ, HOME=home, XDG_RUNTIME_DIR=ORDINARY_USER_RUNTIME), as_ordinary_user)
