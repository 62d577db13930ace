# CMake generated Testfile for 
# Source directory: /work/main/tests/modules
# Build directory: /work/main/build/native/tests/modules
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[modules_test]=] "/work/main/build/native/bin/modules_test")
set_tests_properties([=[modules_test]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;24;add_test;/work/main/tests/modules/CMakeLists.txt;1;vyr_add_test;/work/main/tests/modules/CMakeLists.txt;0;")
