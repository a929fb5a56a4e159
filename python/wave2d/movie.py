"""Movies of a snapshot series.

Every frame is drawn like :func:`wave2d.plot.plot_snapshot`, with one colour
scale for the whole series so that amplitudes compare across frames.  An MP4
is encoded by ffmpeg (H.264) when ffmpeg is installed; otherwise, or when the
output name ends in ".gif", Pillow writes an animated GIF.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import warnings
from typing import Optional, Sequence

import numpy as np

from . import io, plot


def render_frames(paths: Sequence, materials=None, size=(640, 480), vmax: Optional[float] = None,
                  cmap: Optional[str] = None):
    """Draws every snapshot file as an RGB frame of ``size`` pixels, all with
    the same colour scale (the largest absolute value of the series unless
    ``vmax`` is given; from 0 for a magnitude such as |V|, see
    :func:`wave2d.plot.plot_snapshot`). Yields (height, width, 3) uint8 arrays."""
    if vmax is None:
        vmax = max((float(np.abs(io.read_snapshot(p)[0]).max()) for p in paths), default=1.0) or 1.0
    for path in paths:
        values, info = io.read_snapshot(path)
        fig = plot.new_figure(size, layout=None)
        plot.plot_snapshot(values, info, ax=fig.add_subplot(), materials=materials, vmax=vmax, cmap=cmap)
        fig.canvas.draw()
        yield np.asarray(fig.canvas.buffer_rgba())[:, :, :3].copy()


def ffmpeg_path(ffmpeg: Optional[str] = "ffmpeg") -> Optional[str]:
    """Full path of the ffmpeg program, or None when it is not installed."""
    return shutil.which(ffmpeg) if ffmpeg else None


def write_mp4(frames, output, fps: float, size, ffmpeg: str = "ffmpeg") -> str:
    """Pipes RGB frames to ffmpeg to encode an H.264 MP4."""
    width, height = size
    command = [ffmpeg, "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24",
               "-s", f"{width}x{height}", "-r", str(fps), "-i", "-", "-an", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", str(output)]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        for frame in frames:
            process.stdin.write(frame.tobytes())
    finally:
        process.stdin.close()
        error = process.stderr.read().decode(errors="replace")
        process.wait()
    if process.returncode != 0:
        raise RuntimeError(f"ffmpeg failed: {error.strip()}")
    return str(output)


def write_gif(frames, output, fps: float) -> str:
    """Writes RGB frames as an animated GIF that loops forever."""
    from PIL import Image

    images = [Image.fromarray(f) for f in frames]
    if not images:
        raise ValueError("no frame to write")
    images[0].save(output, save_all=True, append_images=images[1:], duration=int(round(1000 / fps)),
                   loop=0, disposal=1)
    return str(output)


def make_movie(paths: Sequence, output, fps: float = 10.0, materials=None, size=(640, 480),
               vmax: Optional[float] = None, ffmpeg: Optional[str] = "ffmpeg") -> str:
    """Makes a movie of snapshot files, one frame each, in their order.

    An output ending in ".mp4" is encoded by ffmpeg when it is installed;
    without ffmpeg the movie is written as a GIF next to it (same name,
    ".gif") with a warning.  Returns the path written."""
    paths = list(paths)
    if not paths:
        raise ValueError("no snapshot to make a movie of")
    width, height = (int(size[0]) // 2 * 2, int(size[1]) // 2 * 2)  # H.264 wants even sizes
    frames = render_frames(paths, materials, (width, height), vmax)
    output = str(output)
    if output.lower().endswith(".gif"):
        return write_gif(frames, output, fps)
    program = ffmpeg_path(ffmpeg)
    if program is None:
        gif = os.path.splitext(output)[0] + ".gif"
        warnings.warn(f"ffmpeg not found: writing {gif} instead of {output}")
        return write_gif(frames, gif, fps)
    return write_mp4(frames, output, fps, (width, height), program)


def movie_of_run(folder, quantity: str, output, map_path=None, **kw) -> str:
    """Movie of the snapshot series of one quantity in a folder (a run
    directory or its images folder), with the outlines of the run's map."""
    paths = io.list_snapshots(folder, quantity)
    if not paths:
        raise FileNotFoundError(f"no {quantity}_NNN.snp2D file in {folder}")
    materials = io.read_map(map_path) if map_path else plot.map_for(paths[0])
    return make_movie(paths, output, materials=materials, **kw)


# ---------------------------------------------------------------------------
# Command line


def add_parser(subparsers) -> None:
    p = subparsers.add_parser("movie", help="make a movie of a snapshot series",
                              description="Makes a movie of the snapshots of one quantity (T22_001.snp2D, "
                                          "T22_002.snp2D, ...): MP4 through ffmpeg when installed, else GIF.")
    p.add_argument("folder", help="run directory (its images folder is used) or folder of the snapshots")
    p.add_argument("quantity", nargs="?", default="T22", help="T22, T11, T12, V1, V2, U1, U2, V, Ec, Div, Curl")
    p.add_argument("-o", "--output", help="movie to write, .mp4 or .gif (QUANTITY.mp4 in the folder)")
    p.add_argument("--fps", type=float, default=10.0, help="frames per second (10)")
    p.add_argument("--size", type=plot.parse_size, default=(640, 480), help="frame size in pixels (640x480)")
    p.add_argument("--map", dest="map_path", help="map whose outlines to draw (found in the run directory)")
    p.set_defaults(func=_movie)


def _movie(args) -> int:
    folder = str(args.folder)
    try:
        folder = io.image_folder(folder)
    except FileNotFoundError:
        pass  # not a run directory: the snapshots themselves
    output = args.output or os.path.join(folder, f"{args.quantity}.mp4")
    written = movie_of_run(folder, args.quantity, output, map_path=args.map_path, fps=args.fps, size=args.size)
    print(written)
    return 0
