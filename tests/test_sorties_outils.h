// Shared by the output-safety tests: a run that rewrites its receiver file
// and its maximum map at every step, and the check that an output file on
// disk is one that a complete run wrote at some refresh, never a cut one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace sorties_tests {

using namespace harness;

inline std::string Bords(const std::string& code) {
  return Cle("Xm Boundary", code) + Cle("Xp Boundary", code) + Cle("Ym Boundary", code) + Cle("Yp Boundary", code);
}

// The receiver list of the standard run: 30 elements of one cell across the
// tank, so that the file is large and takes a while to write.
inline std::string RecepteurSonde() { return Cle("Nb of V1 Receivers Array", "1") + "probe\nX\n20 0\n30 1 1\n"; }

// A 30 x 30 water tank with plain edges and a Vx emitter; the receiver file
// and the maximum map of Vx are rewritten after every step.
inline std::string TexteSorties(const std::string& duree, const std::string& recepteurs = RecepteurSonde(),
                              const std::string& plus = "") {
  return Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", duree) + Bords("1") +
         Cle("Signals Refresh Period", "0") + Cle("Snapshots Record Period", "0") +
         Cle("Record V1_max Snapshots", "1") + Cle("Nb of V1 Emitters Array", "1") +
         "1 2.0 0.3 0.5\nX\n10 10\n10 1 1 0 0\n0 0\n" + recepteurs + plus;
}

inline std::string DossierSorties(const std::string& nom, const std::string& duree,
                                  const std::string& recepteurs = RecepteurSonde(), const std::string& plus = "") {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", 30, 30);
  EcrireTexte(rep + "Parameters.ini2D", TexteSorties(duree, recepteurs, plus));
  return rep;
}

// Receiver file of a complete run as it stood when its first k samples had
// been taken: the same header, the later samples still zero.
inline std::vector<char> VersionRecepteur(const std::vector<char>& complet, int k) {
  const size_t entete = 1 + 5 * 4 + 8;
  int32_t nbElements = 0, ns = 0;
  std::memcpy(&nbElements, complet.data() + 1, 4);
  std::memcpy(&ns, complet.data() + entete, 4);
  std::vector<char> v = complet;
  const size_t debut = entete + 4 + 8;
  for (int e = 0; e < nbElements; e++)
    for (int t = k; t < ns; t++) std::memset(v.data() + debut + (static_cast<size_t>(e) * ns + t) * 8, 0, 8);
  return v;
}

inline bool EstVersionRecepteur(const std::vector<char>& lu, const std::vector<char>& complet) {
  if (lu.size() != complet.size()) return false;
  int32_t ns = 0;
  std::memcpy(&ns, complet.data() + 1 + 5 * 4 + 8, 4);
  for (int k = 1; k <= ns; k++)
    if (lu == VersionRecepteur(complet, k)) return true;
  return false;
}

// Every version of the maximum map of Vx that a complete run wrote: after
// step n it holds the largest |Vx| of the V1 snapshots 1 .. n+1 (snapshots
// and maxima are both taken after every step).
inline std::vector<std::vector<char>> VersionsMaxV1(const std::string& reference, int nbPas) {
  std::vector<char> entete = LireFichier(reference + "MaxV1.snp2D");
  entete.resize(32);
  std::vector<std::vector<char>> versions;
  std::vector<float> maximum;
  char nom[64];
  for (int k = 1; k <= nbPas; k++) {
    std::snprintf(nom, sizeof nom, "V1_%.3i.snp2D", k);
    const Snp2D s = LireSnp2D(reference + nom);
    maximum.resize(s.valeurs.size(), 0.0f);
    for (size_t i = 0; i < maximum.size(); i++) {
      const float q = std::fabs(s.valeurs[i]);
      if (q > maximum[i]) maximum[i] = q;
    }
    std::vector<char> v = entete;
    const char* p = reinterpret_cast<const char*>(maximum.data());
    v.insert(v.end(), p, p + maximum.size() * sizeof(float));
    versions.push_back(v);
  }
  return versions;
}

// A complete run of the standard directory, with the V1 snapshot of every
// step, against which the outputs of interrupted runs are checked.
struct Reference {
  std::string rep;
  int nbPas = 0;
  std::vector<char> recepteur;
  std::vector<std::vector<char>> maxV1;
};

inline Reference ExecutionReference(const std::string& nom, const std::string& duree) {
  Reference r;
  r.rep = DossierSorties(nom, duree, RecepteurSonde(), Cle("Record V1 Snapshots", "1"));
  const Resultat res = Lancer({r.rep});
  EXPECT_EQ(res.statut, 0) << res.sortie;
  r.recepteur = LireFichier(r.rep + "probe_V1.rcv2D");
  std::memcpy(&r.nbPas, r.recepteur.data() + 1 + 5 * 4 + 8, 4);
  r.maxV1 = VersionsMaxV1(r.rep, r.nbPas);
  return r;
}

// Checks every output file left in rep by an interrupted run: each is
// byte-identical to a version the complete run wrote.  Temporary ".part"
// files are not outputs.  Returns the number of output files checked.
inline int VerifierSorties(const std::string& rep, const Reference& ref) {
  int nb = 0;
  for (const auto& e : fs::directory_iterator(rep)) {
    const std::string nom = e.path().filename().string();
    const std::vector<char> lu = LireFichier(e.path().string());
    if (nom == "probe_V1.rcv2D") {
      EXPECT_TRUE(EstVersionRecepteur(lu, ref.recepteur)) << rep << nom << ": " << lu.size() << " bytes";
    } else if (nom == "MaxV1.snp2D") {
      bool trouve = false;
      for (const auto& v : ref.maxV1) trouve = trouve || v == lu;
      EXPECT_TRUE(trouve) << rep << nom << ": " << lu.size() << " bytes";
    } else if (nom.rfind("V1_", 0) == 0 && nom.size() > 6 && nom.substr(nom.size() - 6) == ".snp2D") {
      EXPECT_EQ(lu, LireFichier(ref.rep + nom)) << rep << nom;
    } else {
      continue;
    }
    nb++;
  }
  return nb;
}

}  // namespace sorties_tests
