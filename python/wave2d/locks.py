"""The "skip" marker of a run directory and its lock.

A simulator asked for its "skip" file creates it exclusively and holds an
exclusive flock on it for as long as it lives; the kernel releases the lock
however the process ends.  So a "skip" whose lock can be taken belongs to a
run that died, one whose lock is held to a live run (on this host or on
another one sharing the folder).
"""

import errno
import fcntl
import os
import stat
from pathlib import Path

LIVE, DEAD = "live", "dead"
#: RUN_DIR/skip exists but is no file (a folder, say): no simulator made it,
#: none will run there until it is gone, and nothing here removes it.
NOT_A_FILE = "not a file"


class _NotAFile(Exception):
    pass


def _open_skip(run_dir):
    """A descriptor on RUN_DIR/skip, or None without one; _NotAFile when
    "skip" is no regular file.  Read-write where allowed: on NFS an
    exclusive lock needs a descriptor open for writing."""
    path = Path(run_dir) / "skip"
    for mode in (os.O_RDWR, os.O_RDONLY):
        try:
            fd = os.open(path, mode | os.O_CLOEXEC | os.O_NONBLOCK)
        except FileNotFoundError:
            return None
        except IsADirectoryError:
            raise _NotAFile from None
        except PermissionError:
            continue
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            os.close(fd)
            raise _NotAFile
        return fd
    return None


def not_a_file_message(run_dir):
    """Why a run directory whose "skip" is no file cannot run."""
    path = Path(run_dir) / "skip"
    kind = "a folder" if path.is_dir() else "not a regular file"
    return (f"{path} is {kind}, not the marker of a run: the simulator refuses the directory "
            "while it is there; remove it to run the directory")


def run_lock(run_dir):
    """Who holds RUN_DIR/skip: LIVE when a process holds its lock (a
    simulator at work, on this host or on another one sharing the folder),
    DEAD when "skip" exists and nobody holds it (a run that died), None
    without "skip", NOT_A_FILE when "skip" is a folder or another thing
    than a file.  A lock that cannot be taken for another reason than a
    holder (ENOLCK: a file system without working locks, or out of lock
    records) reads as LIVE, so that nothing is ever started twice."""
    try:
        fd = _open_skip(run_dir)
    except _NotAFile:
        return NOT_A_FILE
    if fd is None:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as error:
        if error.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            return LIVE
        return LIVE   # ENOLCK and the like: cannot tell, so never take it
    else:
        return DEAD
    finally:
        os.close(fd)   # also releases the lock just taken


def _same_file(fd, path):
    """PATH still names the file open on FD (same device and inode)."""
    try:
        named = os.stat(path)
    except FileNotFoundError:
        return False
    held = os.fstat(fd)
    return (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino)


def remove_dead_skip(run_dir):
    """Removes RUN_DIR/skip when its run is dead; a live run's "skip" stays.
    Returns True when removed.

    The file is removed only while its lock is held here, and only when
    the path still names the file locked: between the open and the lock,
    another remover may have removed that file and a new run created and
    locked a "skip" of its own in its place, which must stay.  While the
    lock is held no other remover can take the file away, and no run can
    create a new "skip" (it creates the name exclusively)."""
    path = Path(run_dir) / "skip"
    try:
        fd = _open_skip(run_dir)
    except _NotAFile:
        return False           # no run's marker: left to whoever made it
    if fd is None:
        return False
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:        # held, or no lock to be had (ENOLCK): it stays
            return False
        if not _same_file(fd, path):
            return False
        try:
            os.unlink(path)
        except FileNotFoundError:
            return False
        return True
    finally:
        os.close(fd)


def simulators_in(run_dir):
    """Process ids of the simulators at work on RUN_DIR on this host (found
    in /proc by their command line), whether or not they make a "skip"."""
    try:
        target = os.path.realpath(run_dir)
        entries = os.listdir("/proc")
    except OSError:
        return []
    found = []
    for entry in entries:
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            cwd = os.readlink(f"/proc/{entry}/cwd")
        except OSError:
            continue
        if len(args) < 2 or os.path.basename(args[0]) != b"wave2d":
            continue
        given = os.fsdecode(args[1])
        if os.path.realpath(os.path.join(cwd, given)) == target:
            found.append(int(entry))
    return found


def directory_state(run_dir):
    """(live, message) for a run directory that cannot be run now, or None:
    a simulator holds its "skip" or runs on it here (live), or an earlier
    run left "skip" behind (stale); the message says which and what to do."""
    run_dir = Path(run_dir)
    held = run_lock(run_dir)
    if held == NOT_A_FILE:
        return False, not_a_file_message(run_dir) + "; nothing was written"
    pids = simulators_in(run_dir) if held != LIVE else []
    if held == LIVE or pids:
        who = f" (process {', '.join(map(str, pids))} on this host)" if pids else \
            " (it holds the lock on its skip file, on this host or another one)"
        return True, (f"a run is going on in {run_dir}{who}: wait for it to end, or use another directory; "
                      "nothing was written")
    if held == DEAD:
        return False, (f"{run_dir / 'skip'} is left by a run that is no longer running (it stopped before "
                       f"its end, or ended with its skip marker on): the simulator refuses a directory "
                       f"holding it; remove it to run again (wave2d.batch.remove_dead_skip removes it "
                       f"only if no run holds it)")
    return None
