# What only the Windows build does: the programs' icon, version resource and manifest, the
# window as a GUI-subsystem program (no console beside it), and the customer's folder:
#   cmake --install build-win --prefix FOLDER
# puts the two programs there with the DLLs they load, Qt's plugins, Qt's Brazilian
# Portuguese translations and a qt.conf that points Qt at them.
enable_language(RC)

set(CV_RC_ICON ${CMAKE_SOURCE_DIR}/resources/windows/CentralVELOR.ico)
set(CV_RC_MANIFEST ${CMAKE_SOURCE_DIR}/resources/windows/CentralVELOR.manifest)

# Icon, version resource and manifest of one program.
function(cv_windows_resource target description)
  set(CV_RC_DESCRIPTION ${description})
  set(CV_RC_INTERNAL_NAME ${target})
  set(CV_RC_ORIGINAL_NAME ${target}.exe)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${CV_RC_ICON} ${CV_RC_MANIFEST})
endfunction()

cv_windows_resource(CentralVELOR "Central de Downloads e Atualizações")
cv_windows_resource(centralvelor-cli "Central de Downloads e Atualizações (linha de comando)")
# The tests' build of the CLI runs as the shipped one does (long paths, no elevation).
if(TARGET centralvelor-cli-test)
  cv_windows_resource(centralvelor-cli-test "Central de Downloads e Atualizações (testes)")
endif()
set_target_properties(CentralVELOR PROPERTIES WIN32_EXECUTABLE ON)

# Where the DLLs the programs load come from: the dependencies' prefix (Qt's own bin folder
# on MSYS2 or vcpkg) and, for a cross build, the compiler's runtime and zlib.
get_filename_component(CV_QT_BIN "${Qt6_DIR}/../../../bin" ABSOLUTE)
get_filename_component(CV_QT_PLUGINS "${Qt6_DIR}/../../../plugins" ABSOLUTE)
set(CV_DLL_FOLDERS ${CV_QT_BIN})
if(CMAKE_CROSSCOMPILING)
  file(GLOB gcc_runtime LIST_DIRECTORIES true
    /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
  list(APPEND CV_DLL_FOLDERS ${gcc_runtime})
endif()
find_file(CV_QT_TRANSLATION qtbase_pt_BR.qm
  PATHS ${CV_QT_BIN}/../translations /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CV_QT_TRANSLATION)
  message(WARNING "qtbase_pt_BR.qm not found: the folder goes without Qt's translations")
endif()

install(TARGETS CentralVELOR centralvelor-cli RUNTIME DESTINATION .)
# Qt's own DLLs by name: the search below compares names in lower case, which misses
# "Qt6Core.dll" on a case-sensitive file system (a cross build).
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  $<TARGET_FILE:Qt6::Svg> $<TARGET_FILE:Qt6::Xml> DESTINATION .)
install(FILES resources/windows/qt.conf DESTINATION .)
if(CV_QT_TRANSLATION)
  install(FILES ${CV_QT_TRANSLATION} DESTINATION translations)
  # Beside the built programs too, where they look first: the tests run from there.
  file(COPY ${CV_QT_TRANSLATION} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations)
endif()
set(CV_PLUGINS
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qsvg.dll
  imageformats/qico.dll
  iconengines/qsvgicon.dll)
foreach(plugin IN LISTS CV_PLUGINS)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${CV_QT_PLUGINS}/${plugin} DESTINATION ${folder})
endforeach()
list(TRANSFORM CV_PLUGINS PREPEND ${CV_QT_PLUGINS}/)

# Every DLL that the programs and plugins load, found in those folders; Windows' own DLLs are
# not found there and stay out.
install(CODE "
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES \$<TARGET_FILE:CentralVELOR> \$<TARGET_FILE:centralvelor-cli>
    LIBRARIES ${CV_PLUGINS}
    DIRECTORIES ${CV_DLL_FOLDERS}
    PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
    POST_EXCLUDE_REGEXES \"[Ss]ystem32\"
    RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved)
  file(INSTALL \${resolved} DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
")

# The customer folder's and zip's name, for scripts/windows.
set(CV_PACKAGE_NAME CentralVELOR-${PROJECT_VERSION}-win64 CACHE INTERNAL "")
