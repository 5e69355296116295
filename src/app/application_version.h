// The application's version as the build gives it ("major.minor.fix").
#pragma once

namespace zelk {

const char* ZelkApplicationVersion();

}  // namespace zelk
