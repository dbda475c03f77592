// The engine's version, in the one place it is written down.
#pragma once

namespace kva {

/// The version number: the first space-separated token of the version text.
inline constexpr const char* ENGINE_VERSION = "3.00.4";
/// The release date of this version.
inline constexpr const char* ENGINE_RELEASE_DATE = "2025.10.23";
/// What OperatorImp::version answers: "<version> <release date> velmora".
inline constexpr const char* ENGINE_VERSION_TEXT = "3.00.4 2025.10.23 velmora";

}  // namespace kva
