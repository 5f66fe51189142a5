#pragma once

#include <functional>

// Marks the key events the program itself sends through XTest, so that no
// hotkey monitor takes them for the user's keys. The paster calls begin()
// before its first synthetic event and end() once the last one has reached
// the server (after an XSync on its connection). end() first lets the key
// sources read everything the server has sent them up to then, while the
// guard is still raised, so every synthetic event is seen as ours however
// late the main loop would have got to it. Main thread only.
//
// The guard is the only thing that tells our keys apart: keys other programs
// inject through XTest count, as the user's real keys do.
namespace SyntheticKeyGuard {

void begin();
void end();
bool active();

class Scope
{
public:
    Scope() { begin(); }
    ~Scope() { end(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// For key sources: run by end() while the guard is still raised.
int addSettleHook(std::function<void()> hook);
void removeSettleHook(int id);

} // namespace SyntheticKeyGuard
