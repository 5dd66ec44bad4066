// The executable's entry: the process entry of src/host with the real platform and the real work of
// each mode wired in.
#include "host/process_entry.h"
#include "main/real_seams.h"
#include "platform/environment.h"

int main() {
  auto store = norvik::host::real_store_context();
  norvik::host::entry_seams seams = norvik::main_wiring::real_seams(store);
  return norvik::host::run_process_entry(norvik::platform::real_environment().arguments(), store, seams);
}
