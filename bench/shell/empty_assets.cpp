// The app without its UI, for the executable-size comparison.
#include "shell/asset_table.h"

namespace lyrafold {

AssetTable embedded_assets() { return {}; }

}  // namespace lyrafold
