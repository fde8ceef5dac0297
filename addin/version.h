// The component's version: what GetInfo reports, and, read by the build
// (cmake/version.cmake), the version resource of every Windows file.
#ifndef ORVEL_ADDIN_VERSION_H
#define ORVEL_ADDIN_VERSION_H

#define ORVEL_COMPONENT_VERSION 2000

#endif
