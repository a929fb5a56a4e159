// Helpers shared by the array sources.
#pragma once

// Applies the value v of one element to its cells: along y from (p1, p2 +
// decalage) when selonY, along x from (p1 + decalage, p2) otherwise.  Type of
// Source 1 adds v, 2 imposes it; cells outside the field, or outside the rows
// [debut, fin) of the first index, are skipped.
void DepotElement(float* champ, int nx, int ny, bool selonY, long long p1, long long p2, long long decalage,
                  int largeur, double v, long long debut, long long fin);

// Whether an element has a cell in the rows [debut, fin): along y its cells
// share the row p1, along x they cover p1 + decalage onwards, largeur rows.
inline bool ElementDansLignes(bool selonY, long long p1, long long decalage, int largeur, long long debut,
                              long long fin) {
  if (selonY) return p1 >= debut && p1 < fin;
  const long long premiere = p1 + decalage;
  return premiere < fin && premiere + largeur > debut;
}
