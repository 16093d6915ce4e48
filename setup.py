"""Builds the extension qxfunc._core with the project's CMake build (the
same compiler flags as the plug-in: -ffp-contract=off, no fast-math,
warnings as errors) for the interpreter that runs this script. The
package's metadata is in pyproject.toml."""
import os
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(ROOT, "build", "python")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        output_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        # One build folder per interpreter, so that installing into another
        # environment never reuses an extension built for a different one.
        tag = sysconfig.get_config_var("EXT_SUFFIX").strip(".").replace(".so", "")
        build_dir = os.path.join(BUILD, tag or "default")
        # CMake's own choice of generator, or the one in CMAKE_GENERATOR.
        subprocess.run(
            ["cmake", "-S", ROOT, "-B", build_dir,
             "-DCMAKE_BUILD_TYPE=Release", "-DQX_TESTS=OFF", "-DQX_PYTHON=ON",
             f"-DPython3_EXECUTABLE={sys.executable}",
             f"-DQX_PYTHON_OUTPUT_DIR={output_dir}"],
            check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", build_dir, "--target", "_core",
                        "--parallel", jobs], check=True)


os.makedirs(BUILD, exist_ok=True)
setup(ext_modules=[CMakeExtension("qxfunc._core")],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join(BUILD, "setuptools")},
               "egg_info": {"egg_base": BUILD}})
