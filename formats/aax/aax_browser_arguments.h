#pragma once
// The AAX build's browser draws at a device scale factor of 1 (the web
// view's bounds carry the scaling instead): the browser's extra arguments
// must hold "--force-device-scale-factor=1". This gives the new value of
// those arguments ("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS") from the old one.
//
// Nothing sets it in the process environment: in a host's process that
// would change other plug-ins' web views and race with other threads that
// read the environment. Pure function, any thread.

#include <optional>
#include <string>

namespace vzor::aax {

inline constexpr const char* kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// Unset or empty: the flag alone. A value that names a device scale factor
// already is kept as it is; any other gets the flag after a blank.
std::string BrowserArgumentsWithUnitScale(const std::optional<std::string>& current);

}  // namespace vzor::aax
