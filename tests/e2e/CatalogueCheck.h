#pragma once
// KORVANE.CAT as the end-to-end and kill tests read it: what a catalogue
// calls verified is held to the diskette it names. Read here from its text
// as documented, not through the program's own reader.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "E2eFixture.h"

struct CatalogueFigures {
  int catalogues = 0;     // read, on the diskettes and at home
  int verifiedRows = 0;   // rows saying "yes"
  int wrongRows = 0;      // of those, not whole on their diskette or not the source's bytes
  int unreadable = 0;     // catalogues under their name but not whole
  void Add(const CatalogueFigures& f) {
    catalogues += f.catalogues, verifiedRows += f.verifiedRows, wrongRows += f.wrongRows;
    unreadable += f.unreadable;
  }
};

// The files of one diskette of the set, by upper-case name; nullptr for a
// diskette that is not there.
using DisketteFiles = std::function<const std::map<std::string, ImageFile>*(int diskette)>;

// Checks one catalogue's text, `where` naming it in the faults. Every row it
// calls verified must be on its diskette under its stored name with the
// row's size and SHA-256, and those must be the source's (by path).
void CheckCatalogue(const std::string& where, const std::string& text, const DisketteFiles& diskette,
                    const std::map<std::string, std::string>& sources, CatalogueFigures& figures,
                    std::vector<std::string>& faults);
