// Preloaded into ardour7-lua by the DAW tests: each time Ardour marks its session modified
// (Session::set_dirty, what puts the '*' in its title and makes it ask before quitting), a line
// goes into the file BRAKKOR_DAW_DIRTY_MARKS names. Ardour's Lua bindings cannot ask.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace ARDOUR
{
class Session
{
public:
    void set_dirty();
};
} // namespace ARDOUR

void ARDOUR::Session::set_dirty()
{
    if (const char* marks = std::getenv ("BRAKKOR_DAW_DIRTY_MARKS"))
        if (FILE* f = std::fopen (marks, "a"))
        {
            std::fputs ("dirty\n", f);
            std::fclose (f);
        }
    using Original = void (*) (ARDOUR::Session*);
    static const auto original = reinterpret_cast<Original> (dlsym (RTLD_NEXT, "_ZN6ARDOUR7Session9set_dirtyEv"));
    if (original != nullptr)
        original (this);
}
