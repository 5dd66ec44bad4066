// The runtime's default terminate handler demangles the type of the exception that escaped and prints
// it to the standard error, which this windowed program does not have; it brings the whole C++
// demangler into the executable (about 50 KB). Defining the handler here keeps the runtime's copy out
// of the static link. The program still ends as before, by abort().
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
