# The installed package: libraries, headers, tools, the demonstration program with its data, the CMake
# package (find_package(QEL)), qel.pc for pkg-config and the Debian packages (cpack -G DEB).
#
# Every qel_library() target joins by itself through _qel_package_library(); qel_package(), called
# once at the end of the top-level CMakeLists.txt, writes what depends on the whole set.
#
# Install components: "runtime" (shared libraries), "development" (headers, static libraries and
# library links, CMake and pkg-config files, the tools qelform, qeleffects and qelglyphs) and "demo"
# (qeldemo and its database).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QEL)
set(QEL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/qel)

# Installed programs find the shared libraries beside them (relative, so the tree can be moved); not
# needed where the libraries land in a folder the system searches anyway.
if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES
   AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH _qel_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${_qel_bin_to_lib}")
endif()

# Registers a library of the package: QEL::<name> links it whole (self-registering classes stay),
# the raw library is exported as QEL::<target>.
function(_qel_package_library target)
  string(REGEX REPLACE "^qel_" "" _name ${target})
  set_property(GLOBAL APPEND PROPERTY QEL_PACKAGE_LIBRARIES ${target})
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION
                                             ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  if(QEL_SANITIZE)
    # A sanitized build can only be linked with the same sanitizers.
    string(REPLACE ";" "," _san "${QEL_SANITIZE}")
    target_link_options(${target} INTERFACE "$<INSTALL_INTERFACE:-fsanitize=${_san}>")
  endif()
  add_library(${target}_package INTERFACE)
  set_target_properties(${target}_package PROPERTIES EXPORT_NAME ${_name})
  _qel_link(${target}_package INTERFACE ${target})
  add_library(QEL::${_name} ALIAS ${target}_package)
  install(TARGETS ${target} ${target}_package EXPORT QELTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel COMPONENT development
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# The pkg-config modules behind a PkgConfig::<prefix> target, as the build looked them up.
function(_qel_pkg_modules prefix out)
  set(_mods "")
  foreach(_a IN LISTS __pkg_config_arguments_${prefix})
    if(NOT _a MATCHES "^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$")
      list(APPEND _mods ${_a})
    endif()
  endforeach()
  if(NOT _mods)
    message(FATAL_ERROR "QEL package: cannot tell which pkg-config modules PkgConfig::${prefix} stands for; "
                        "create it with pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET <modules>)")
  endif()
  set(${out} ${_mods} PARENT_SCOPE)
endfunction()

# Writes the package files; call once after every library folder was added.
function(qel_package)
  get_property(_libs GLOBAL PROPERTY QEL_PACKAGE_LIBRARIES)

  # QEL::qel: all of it.
  add_library(qel INTERFACE)
  set_target_properties(qel PROPERTIES EXPORT_NAME qel)
  foreach(_lib ${_libs})
    target_link_libraries(qel INTERFACE ${_lib}_package)
  endforeach()
  add_library(QEL::qel ALIAS qel)
  install(TARGETS qel EXPORT QELTargets)

  # What the libraries need from outside, found again by the package's users.
  set(_find "")          # lines of QELConfig.cmake
  set(_pc_modules "")    # pkg-config modules
  set(_pc_libs "")       # plain -l flags
  set(_threads OFF)
  foreach(_lib ${_libs})
    get_target_property(_deps ${_lib} INTERFACE_LINK_LIBRARIES)
    if(NOT _deps)
      continue()
    endif()
    foreach(_d ${_deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _d "${_d}")
      if(_d MATCHES "^\\$<BUILD_INTERFACE:" OR _d MATCHES "^\\$<INSTALL_INTERFACE:\\$<LINK_LIBRARY:")
        continue()
      elseif(_d STREQUAL "Threads::Threads")
        set(_threads ON)
      elseif(_d MATCHES "^PkgConfig::(.+)$")
        set(_prefix ${CMAKE_MATCH_1})
        _qel_pkg_modules(${_prefix} _mods)
        list(APPEND _pc_modules ${_mods})
        string(REPLACE ";" " " _mods_text "${_mods}")
        string(APPEND _find
               "if(NOT TARGET PkgConfig::${_prefix})\n"
               "  pkg_check_modules(${_prefix} QUIET IMPORTED_TARGET ${_mods_text})\n"
               "  if(NOT ${_prefix}_FOUND)\n"
               "    set(QEL_FOUND FALSE)\n"
               "    set(QEL_NOT_FOUND_MESSAGE \"QEL needs the pkg-config modules ${_mods_text}\")\n"
               "    return()\n"
               "  endif()\n"
               "endif()\n")
      elseif(_d MATCHES "^\\$<INSTALL_INTERFACE:([A-Za-z0-9_.+-]+)>$")
        list(APPEND _pc_libs "-l${CMAKE_MATCH_1}")
      elseif(_d MATCHES "^[A-Za-z0-9_.+-]+$" AND NOT TARGET ${_d})
        list(APPEND _pc_libs "-l${_d}") # a system library by name (m, dl, ...)
      else()
        # The package_consumer test fails on such a package; say why here.
        message(WARNING "QEL package: ${_lib} links ${_d}, which the installed package cannot find again "
                        "on its users' machines; link a target made by pkg_check_modules(IMPORTED_TARGET), "
                        "a library path from find_library, a system library by name, or Threads::Threads")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _pc_modules)
  list(REMOVE_DUPLICATES _pc_libs)

  set(QEL_CONFIG_FIND "include(CMakeFindDependencyMacro)\n")
  if(_threads)
    string(APPEND QEL_CONFIG_FIND "find_dependency(Threads)\n")
  endif()
  if(_find)
    string(APPEND QEL_CONFIG_FIND "find_dependency(PkgConfig)\n${_find}")
  endif()
  set(QEL_CONFIG_COMPONENTS "")
  foreach(_lib ${_libs})
    string(REGEX REPLACE "^qel_" "" _name ${_lib})
    list(APPEND QEL_CONFIG_COMPONENTS ${_name})
  endforeach()

  install(EXPORT QELTargets NAMESPACE QEL:: DESTINATION ${QEL_INSTALL_CMAKEDIR} COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QELConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/package/QELConfig.cmake
                                INSTALL_DESTINATION ${QEL_INSTALL_CMAKEDIR})
  # 0.x releases are compatible only within the same minor version.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/QELConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/QELConfig.cmake ${PROJECT_BINARY_DIR}/package/QELConfigVersion.cmake
          DESTINATION ${QEL_INSTALL_CMAKEDIR} COMPONENT development)

  # qel.pc: the same libraries and flags for builds without CMake. Static libraries are linked whole
  # (one linker argument, so pkg-config cannot reorder the parts).
  file(RELATIVE_PATH _pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
  set(QEL_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  set(QEL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QEL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(_l "")
  foreach(_lib ${_libs})
    if(BUILD_SHARED_LIBS)
      string(APPEND _l " -l${_lib}")
    else()
      string(APPEND _l ",-l:lib${_lib}.a")
    endif()
  endforeach()
  if(BUILD_SHARED_LIBS)
    set(QEL_PC_LIBS "-L\${libdir}${_l}")
    set(QEL_PC_REQUIRES "")
    set(QEL_PC_REQUIRES_PRIVATE "${_pc_modules}")
    list(JOIN _pc_libs " " QEL_PC_LIBS_PRIVATE)
    if(_threads)
      string(APPEND QEL_PC_LIBS_PRIVATE " -pthread")
    endif()
  else()
    set(QEL_PC_LIBS "-L\${libdir} -Wl,--push-state,--whole-archive${_l},--pop-state")
    list(JOIN _pc_libs " " _extra)
    if(_extra)
      string(APPEND QEL_PC_LIBS " ${_extra}")
    endif()
    if(_threads)
      string(APPEND QEL_PC_LIBS " -pthread")
    endif()
    set(QEL_PC_REQUIRES "${_pc_modules}")
    set(QEL_PC_REQUIRES_PRIVATE "")
    set(QEL_PC_LIBS_PRIVATE "")
  endif()
  if(QEL_SANITIZE)
    string(REPLACE ";" "," _san "${QEL_SANITIZE}")
    string(APPEND QEL_PC_LIBS " -fsanitize=${_san}")
  endif()
  string(REPLACE ";" ", " QEL_PC_REQUIRES "${QEL_PC_REQUIRES}")
  string(REPLACE ";" ", " QEL_PC_REQUIRES_PRIVATE "${QEL_PC_REQUIRES_PRIVATE}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qel.pc.in ${PROJECT_BINARY_DIR}/package/qel.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/qel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)

  # The tools and the demonstration program.
  foreach(_tool qelform qeleffects qelglyphs)
    if(TARGET ${_tool})
      install(TARGETS ${_tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development)
    endif()
  endforeach()
  if(TARGET qeldemo)
    install(TARGETS qeldemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
    get_property(_db GLOBAL PROPERTY QEL_DEMO_DB)
    get_property(_data GLOBAL PROPERTY QEL_DEMO_DATA_DIR)
    if(_db)
      install(FILES ${_db} ${_data}/tips.ini ${_data}/compdesc.rtf DESTINATION ${QEL_INSTALL_DATADIR} COMPONENT demo)
    endif()
  endif()

  _qel_debian_packages()
endfunction()

# cpack -G DEB: libqel<version> (runtime), libqel-dev (development), qel-demo (demonstration).
# Build them from a shared build (scripts/package.sh); a static build has no runtime libraries.
function(_qel_debian_packages)
  set(CPACK_PACKAGE_NAME qel)
  set(CPACK_PACKAGE_VENDOR "QEL")
  set(CPACK_PACKAGE_CONTACT "QEL developers <qel@localhost>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development demo)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The programs need QEL's own libraries, which no installed package provides yet: dpkg-shlibdeps
  # finds them in the runtime package being made, and the packages depend on it by name below.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      "${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/qel-${PROJECT_VERSION}-Linux/runtime${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")

  set(_runtime libqel${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(_exact "${_runtime} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "QEL user-interface component library (runtime)
The shared libraries of QEL: a component model with form files, a software canvas, a virtual desktop,
a dataset layer over SQLite and the visual and data-aware components built on them.")

  # Development: the headers include the dependencies' headers only through QEL's own, but a static or
  # CMake consumer links them, so their development packages come along.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqel-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${_exact}, libsqlite3-dev, libpq-dev, libfreetype-dev, libfontconfig-dev, libpng-dev, libjpeg-dev, libgif-dev, zlib1g-dev, libsdl2-dev, libx11-dev, libcairo2-dev, pkg-config")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "QEL user-interface component library (development files)
Headers, the CMake package (find_package(QEL)), the pkg-config file (qel.pc) and the tools qelform
(form-file checker), qeleffects (transition effect sheets) and qelglyphs (button glyph sheet).")

  set(CPACK_DEBIAN_DEMO_PACKAGE_NAME qel-demo)
  set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "${_exact}, fonts-dejavu-core")
  set(CPACK_COMPONENT_DEMO_DESCRIPTION "QEL demonstration program
qeldemo presents every QEL component family on its own page, with the demonstration database;
qeldemo --tour DIR writes a picture of every page.")
  include(CPack)
endfunction()
