// The count of a file's byte values from 80h up, block by block, for the
// page's report of what was lost: no code below 80h changes its character.
#pragma once

void tally_high_bytes(const unsigned char* bytes, unsigned count, unsigned (&tally)[256]);
