// Helpers shared by the array sources.
#pragma once

// Applies the value v of one element to its cells: along y from (p1, p2 +
// decalage) when selonY, along x from (p1 + decalage, p2) otherwise.  Type of
// Source 1 adds v, 2 imposes it; cells outside the field are skipped.
void DepotElement(float* champ, int nx, int ny, bool selonY, long long p1, long long p2, long long decalage,
                  int largeur, double v);
