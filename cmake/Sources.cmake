# The portable sources, one list per layer: the Linux build (CMakeLists.txt)
# and the Windows build (cmake/Windows.cmake) each add their own halves.
set(LUMARO_WINDOW_SHELL_SOURCES
  src/window_shell/access.cpp
  src/window_shell/application.cpp
  src/window_shell/command_reader.cpp
  src/window_shell/compositing.cpp
  src/window_shell/dead_end.cpp
  src/window_shell/download_asks.cpp
  src/window_shell/download_name.cpp
  src/window_shell/fullscreen.cpp
  src/window_shell/mirror_failover.cpp
  src/window_shell/recovery.cpp
  src/window_shell/playing_videos.cpp
  src/window_shell/stuck_playback.cpp
  src/window_shell/unresponsive_page.cpp
  src/window_shell/url.cpp
  src/window_shell/viewer.cpp
  src/window_shell/viewer_keys.cpp
  src/window_shell/worker_pool.cpp)
set(LUMARO_PROGRAM_SOURCES
  src/arguments.cpp
  src/configuration.cpp
  src/load_supervisor.cpp
  src/runtime_check.cpp
  src/site_command.cpp)
# `lumaro --version` prints the project's version.
set_source_files_properties(src/arguments.cpp PROPERTIES COMPILE_DEFINITIONS LUMARO_VERSION="${PROJECT_VERSION}")
