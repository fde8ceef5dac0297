# The version resource of the Windows files, made from the component's own
# version (ORVEL_COMPONENT_VERSION in addin/version.h, what GetInfo reports).
# Its four decimal digits are the four parts of the dotted version: 2000 is
# 2.0.0.0. A change of the header configures the build again.
set(ORVEL_VERSION_HEADER ${PROJECT_SOURCE_DIR}/addin/version.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEL_VERSION_HEADER})
file(STRINGS ${ORVEL_VERSION_HEADER} ORVEL_VERSION_LINE REGEX "^#define ORVEL_COMPONENT_VERSION ")
if(NOT ORVEL_VERSION_LINE MATCHES "^#define ORVEL_COMPONENT_VERSION ([1-9])([0-9])([0-9])([0-9])$")
  message(FATAL_ERROR "${ORVEL_VERSION_HEADER}: ORVEL_COMPONENT_VERSION is not a number of four digits")
endif()
set(ORVEL_VERSION_PARTS ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
list(JOIN ORVEL_VERSION_PARTS "." ORVEL_VERSION)
set(ORVEL_PRODUCT_NAME "Orvel label-scale add-in")
math(EXPR ORVEL_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
set(ORVEL_BITS ${ORVEL_BITS}-bit)  # for the descriptions

# orvel_version_resource(target FILE_NAME "description"): FILE_NAME is the
# name the file is shipped under. Nothing on Linux.
function(orvel_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  if(file_name MATCHES "\\.dll$")
    set(ORVEL_FILE_TYPE "0x2L  // VFT_DLL")
  else()
    set(ORVEL_FILE_TYPE "0x1L  // VFT_APP")
  endif()
  list(JOIN ORVEL_VERSION_PARTS "," ORVEL_VERSION_COMMAS)
  get_filename_component(ORVEL_INTERNAL_NAME ${file_name} NAME_WE)
  set(ORVEL_FILE_NAME ${file_name})
  set(ORVEL_FILE_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
