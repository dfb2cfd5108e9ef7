#pragma once

namespace tavrin {

// How the program's heap gives memory back to the system. The C library's
// allocator keeps freed memory for reuse, so a closed document or a dropped
// rendered page would otherwise keep the program's resident size at its
// highest point for the rest of the run. Both do nothing where the allocator
// offers no such control.

// Makes every large block (a document's text, a rendered page, their UTF-8
// copies) a mapping of its own that goes back to the system as soon as it is
// freed. Call once at start-up.
void tune_allocator();

// Hands the free memory inside the heap back to the system; for after
// something big was released, such as a closed document.
void release_free_memory();

} // namespace tavrin
