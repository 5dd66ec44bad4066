// Linux has no registry and no SIDs: the stand-ins of the Windows tools keep both facts.
#include "install/target_user.h"

namespace norvik::install {

identity_facts os_identity_facts(platform::system& ctx) { return tool_identity_facts(ctx); }

}  // namespace norvik::install
