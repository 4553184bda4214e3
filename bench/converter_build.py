# SPDX-License-Identifier: MIT
"""The Release build of vantrel-convert alone that the memory and order benchmarks time."""

import os
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_converter(build_dir):
    """Configures build_dir for Release without the window, the tests or the
    benchmarks, builds the front end and returns its path."""
    subprocess.run(["cmake", "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DVANTREL_GUI=OFF", "-DVANTREL_BUILD_BENCHMARKS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    jobs = str(min(8, os.cpu_count() or 1))
    subprocess.run(["cmake", "--build", build_dir, "--target", "vantrel-convert", "-j", jobs],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "cli", "vantrel-convert")
