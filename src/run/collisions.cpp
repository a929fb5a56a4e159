// Outputs that would collide: two receiver files of one run with the same
// path (the second would silently replace the first at every rewrite), or a
// receiver file that is one of the run's own inputs (the input would be
// destroyed by the first rewrite).  Checked before the first step; the
// pre-flight check reports the same findings with their lines.
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "recording/recording.h"
#include "run/run.h"
#include "sources/sources.h"

// The file a path names: the whole path resolved when it exists (a link in
// the last name is followed, so a link to the parameter file is the parameter
// file), else its folder resolved and its name.  Two spellings of the same
// folder ("d/", "./d/", a link to d) give the same text.
static std::string Identite(const std::string& chemin) {
  if (char* resolu = ::realpath(chemin.c_str(), nullptr)) {
    std::string entier = resolu;
    std::free(resolu);
    return entier;
  }
  const std::size_t barre = chemin.rfind('/');
  std::string dossier = barre == std::string::npos ? "." : chemin.substr(0, barre);
  if (barre == 0) dossier = "/";
  const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
  if (char* resolu = ::realpath(dossier.c_str(), nullptr)) {
    dossier = resolu;
    std::free(resolu);
  }
  return dossier + "/" + nom;
}

namespace {
struct Entree {
  std::string chemin;
  const char* nature;
};
}  // namespace

// Every input file of the run, with what it is.
static std::vector<Entree> EntreesExecution() {
  std::vector<Entree> entrees = {{parametres.NomParametres, "the parameter file"}, {parametres.NomCarte, "the map"}};
  if (parametres.ModePhotoAc == 1) {
    entrees.push_back({parametres.NomCartePhotoAc, "the photoacoustic map"});
    entrees.push_back({parametres.NomSignalPhotoAc, "the photoacoustic signal"});
  }
  for (const Composante& c : Composantes) {
    for (int k = 0; *c.emission != nullptr && k < *c.nbEmission; k++)
      if ((*c.emission)[k].SignalType <= 0) entrees.push_back({(*c.emission)[k].SignalFile, "a signal file"});
    for (int k = 0; *c.sourceFiles != nullptr && k < *c.nbSourceFiles; k++)
      entrees.push_back({(*c.sourceFiles)[k].FileName, "an array source file"});
  }
  for (const char* nom : NomsConditionsInitiales)
    entrees.push_back({std::string(parametres.Repertoire) + nom, "an initial field"});
  return entrees;
}

std::vector<Collision> RechercheCollisions() {
  std::vector<std::string> identitesEntrees;
  std::vector<const char*> natures;
  for (const Entree& e : EntreesExecution()) {
    if (e.chemin.empty()) continue;
    identitesEntrees.push_back(Identite(e.chemin));
    natures.push_back(e.nature);
  }

  std::vector<Collision> collisions;
  std::vector<FichierRecepteur> sorties;
  std::vector<std::string> identitesSorties;
  for (int c = 0; c < NbComposantes; c++) {
    const Composante& comp = Composantes[c];
    for (int k = 0; *comp.reception != nullptr && k < *comp.nbReception; k++) {
      const FichierRecepteur sortie{std::string(parametres.Repertoire) + (*comp.reception)[k].Name + comp.suffixe, c, k};
      const std::string id = Identite(sortie.chemin);
      for (std::size_t e = 0; e < identitesEntrees.size(); e++)
        if (identitesEntrees[e] == id) {
          collisions.push_back({sortie, natures[e], {}});
          break;
        }
      for (std::size_t s = 0; s < sorties.size(); s++)
        if (identitesSorties[s] == id) {
          collisions.push_back({sortie, nullptr, sorties[s]});
          break;
        }
      sorties.push_back(sortie);
      identitesSorties.push_back(id);
    }
  }
  return collisions;
}

void VerificationCollisions() {
  const std::vector<Collision> collisions = RechercheCollisions();
  if (collisions.empty()) return;
  const Collision& c = collisions.front();
  if (c.entree != nullptr)
    ArretSurErreur("Error: output would overwrite an input of this run: %s\n", c.sortie.chemin.c_str());
  ArretSurErreur("Error: two outputs of this run would be written to %s\n", c.sortie.chemin.c_str());
}
