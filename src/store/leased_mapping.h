// A card file mapped for reading stays safe while another program writes over it or cuts it
// short. A mapping reads the file's own pages: cut short, the next read of a note faults and ends
// the program with every unsaved edit. So a file is mapped only under a read lease: when another
// process opens the file for writing or truncates it, the system holds that process back and
// signals us; the signal copies every mapped page into private memory and gives the lease up.
// From then on the cards are ours alone, as if the file had been read. Where the system gives
// no lease (another owner's file, a network folder, a file already open for writing) there is
// no mapping and the caller reads the file.
#pragma once

#include <cstddef>

namespace tessary::store::leased {

// Maps the first `size` bytes of the open file `fd` read-only under a lease. Returns a slot
// (>= 0) and sets `data`, or -1 when the file cannot be mapped safely.
int Map(int fd, std::size_t size, char *&data);

// Unmaps the slot's bytes and lets the lease go. Safe against a signal arriving meanwhile.
void Unmap(int slot);

}  // namespace tessary::store::leased
