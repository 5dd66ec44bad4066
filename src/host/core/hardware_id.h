#pragma once
// The PC's hardware identity as the service sees it: a digest of the machine's own id, which the child
// cannot change, so a registration stays bound to this PC whatever happens to the client's files.
#include <string>
#include <string_view>

#include "host/core/command_table.h"
#include "platform/result.h"
#include "platform/system.h"

namespace norvik::host {

// The digest of a raw machine id: case and surrounding blanks do not make another PC.
std::string hardware_id_of(std::string_view raw_identity);

// The digest of this machine's id; an error when the machine has none to read.
result<std::string> get_hardware_id(platform::system& ctx);

// The command get_hardware_id.
void register_identity_commands(command_table& table, platform::system& ctx);

}  // namespace norvik::host
