// The time step: the interior rows, the grid's edge nodes and the absorbing
// layers, in the order and with the thread sharing that give the same bits
// on every thread count.
#pragma once

#include "input/input.h"  // VueEtat
#include "pml/pml.h"      // PartiesCouche

// Bytes of every array that AllocationGrilles will create with the current
// settings: the grid's own arrays and the absorbing layers.
unsigned long long OctetsGrilles();
// Refuses the run with "Error: not enough memory" when the grid arrays would
// not fit, before any of them is allocated.
void VerificationMemoire();
// Creates every grid-sized array (fields, maps, maxima, absorbing layers)
// zero-filled, under exactly its condition.  LiberationMemoire (common.h)
// releases them with everything else.
void AllocationGrilles();

// The grid's edge nodes by the edge condition codes (bords.cpp): velocities
// (they read stresses only), then stresses (they read velocities only).
// Under code 0 they read row 0 of the edge layer beyond: its normal stress
// (Txx beyond x, Tyy beyond y) and its tangential velocity (Vy beyond x, Vx
// beyond y), null parts where there is no layer.
struct CouchesBords {
  PartiesCouche normaleXp{}, normaleXm{}, normaleYp{}, normaleYm{};
  PartiesCouche tangentielleXp{}, tangentielleXm{}, tangentielleYp{}, tangentielleYm{};
};
// The run's layers' rows.
CouchesBords CouchesDesBords();
void NoeudsBordsVitesses(const VueEtat& e, const CouchesBords& couches);
void NoeudsBordsContraintes(const VueEtat& e, const CouchesBords& couches);
inline void NoeudsBordsVitesses() { NoeudsBordsVitesses(EtatCourant(), CouchesDesBords()); }
inline void NoeudsBordsContraintes() { NoeudsBordsContraintes(EtatCourant(), CouchesDesBords()); }

// Edge nodes by the edge condition codes, then the absorbing layers.
void CalculBordsVitesses();
void CalculBordsContraintes();

// A whole half step, CalculVitesses then CalculBordsVitesses (and likewise for
// the stresses), in one parallel region with the same bits.
void CalculDemiPasVitesses();
void CalculDemiPasContraintes();

// A whole step with the same bits as CalculDemiPasVitesses, then
// sources(0, X + 1), then CalculDemiPasContraintes, sweeping the interior
// rows once: sources(debut, fin) applies the velocity sources of the rows
// [debut, fin) of Vx and Vy, and is called on disjoint row blocks that cover
// 0 .. X, concurrently from several threads (a null sources: none).
// premier (null: none) is as in CalculPasVitessesContraintes.
void CalculPasBalayageUnique(void (*sources)(int debut, int fin), void (*premier)() = nullptr);

// The step of the run: one sweep where it reads the fields from farther
// than the thread's own caches, the two half steps elsewhere.  The same bits
// either way.
//
// Reading each field once per step instead of twice pays as soon as one
// thread's share of the fields outgrows its core's second-level cache: on a
// 2-core Xeon with 2 MiB of L2 per core, one thread ran 400 x 400 (about
// 3 MiB of fields, 5 with the layers) 7-14 % faster in one sweep.  On
// smaller shares the sweep's extra waits eat its saving (the two ways were
// within the machine's noise), so it is taken from SeuilBalayageParFil
// cells per thread, and in any case from SeuilBalayageUnique cells on, where
// the fields leave every cache.
constexpr long long SeuilBalayageUnique = 1 << 20;
constexpr long long SeuilBalayageParFil = 1 << 16;
inline bool BalayageUnique(long long cellules, int equipe) {
  return cellules >= SeuilBalayageUnique || cellules >= SeuilBalayageParFil * (equipe > 1 ? equipe : 1);
}
// premier (null: none) runs on the team's first thread once every node of
// the grid holds its value of the end of the step, beside the stress rows of
// the absorbing layers, which it must leave alone (it may read and write the
// grid's fields, not the layers', and must not end the program).
void CalculPasVitessesContraintes(void (*sources)(int debut, int fin), void (*premier)() = nullptr);

// The frame of the wider stencils (cadre.cpp): under a "Spatial Order" above
// 2, the nodes within the stencil's reach of an edge and the absorbing
// layers, on an extended grid of their own, beside the interior rows.
// CadreActif: the run's order needs it.  PreparationCadre creates it once a
// run (once the map and the layers' profiles are in place; PreparationPas
// calls it, and the release of the run's memory ends it).
// CalculPasCadre is the whole step then, with the meaning of
// CalculPasVitessesContraintes (which calls it).
bool CadreActif();
unsigned long long OctetsCadre();
void PreparationCadre();
void CalculPasCadre(void (*sources)(int debut, int fin), void (*premier)());

// Inside a parallel region the steps share their work with its whole team,
// each thread calling them in turn, and they use the layers as PreparationPas
// listed them: called by one thread of the region before a wait of the team,
// once a run (the layers do not change during a run).  Outside a region a
// step lists them itself and opens regions of its own.
void PreparationPas();
