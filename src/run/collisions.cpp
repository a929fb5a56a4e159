// Outputs that would collide: two receiver files of one run with the same
// path (the second would silently replace the first at every rewrite), or a
// receiver file that is one of the run's own inputs (the input would be
// destroyed by the first rewrite).  Checked before the first step.
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "recording/recording.h"
#include "run/run.h"
#include "sources/sources.h"

// A path reduced to its resolved folder and its name: two spellings of the
// same folder ("d/", "./d/", a link to d) give the same text.
static std::string Identite(const std::string& chemin) {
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

static void AjoutRecepteurs(std::vector<std::string>& chemins, const BarretteReception* liste, int nb,
                            const char* suffixe) {
  for (int i = 0; liste != nullptr && i < nb; i++) chemins.push_back(std::string(Repertoire) + liste[i].Name + suffixe);
}

static void AjoutEntreesBarrettes(std::vector<std::string>& entrees) {
  const BarretteEmission* const emissions[] = {EmissionTxx, EmissionTyy, EmissionTxy, EmissionVx, EmissionVy};
  const int nbEmissions[] = {NbBarrettesEmissionTxx, NbBarrettesEmissionTyy, NbBarrettesEmissionTxy,
                             NbBarrettesEmissionVx, NbBarrettesEmissionVy};
  const BarretteSourceFile* const sources[] = {BarrettesSourceFilesTxx, BarrettesSourceFilesTyy,
                                               BarrettesSourceFilesTxy, BarrettesSourceFilesVx,
                                               BarrettesSourceFilesVy};
  const int nbSources[] = {NbBarrettesSourceFilesTxx, NbBarrettesSourceFilesTyy, NbBarrettesSourceFilesTxy,
                           NbBarrettesSourceFilesVx, NbBarrettesSourceFilesVy};
  for (int c = 0; c < 5; c++) {
    for (int k = 0; emissions[c] != nullptr && k < nbEmissions[c]; k++)
      if (emissions[c][k].SignalType <= 0) entrees.push_back(emissions[c][k].SignalFile);
    for (int k = 0; sources[c] != nullptr && k < nbSources[c]; k++) entrees.push_back(sources[c][k].FileName);
  }
}

void VerificationCollisions(const std::vector<std::string>& entreesDemarrage) {
  std::vector<std::string> entrees = entreesDemarrage;
  if (ModePhotoAc == 1) entrees.push_back(NomSignalPhotoAc);
  AjoutEntreesBarrettes(entrees);
  for (const char* nom : {"Vx0.snp2D", "Vy0.snp2D", "Txx0.snp2D", "T220.snp2D", "T120.snp2D"})
    entrees.push_back(std::string(Repertoire) + nom);

  std::vector<std::string> sorties;
  AjoutRecepteurs(sorties, ReceptionTxx, NbBarrettesReceptionTxx, "_T11.rcv2D");
  AjoutRecepteurs(sorties, ReceptionTyy, NbBarrettesReceptionTyy, "_T22.rcv2D");
  AjoutRecepteurs(sorties, ReceptionTxy, NbBarrettesReceptionTxy, "_T12.rcv2D");
  AjoutRecepteurs(sorties, ReceptionVx, NbBarrettesReceptionVx, "_V1.rcv2D");
  AjoutRecepteurs(sorties, ReceptionVy, NbBarrettesReceptionVy, "_V2.rcv2D");

  std::vector<std::string> identitesEntrees;
  for (const std::string& e : entrees)
    if (!e.empty()) identitesEntrees.push_back(Identite(e));
  std::vector<std::string> identitesSorties;
  for (const std::string& s : sorties) {
    const std::string id = Identite(s);
    for (const std::string& e : identitesEntrees)
      if (e == id) ArretSurErreur("Error: output would overwrite an input of this run: %s\n", s.c_str());
    for (const std::string& autre : identitesSorties)
      if (autre == id) ArretSurErreur("Error: two outputs of this run would be written to %s\n", s.c_str());
    identitesSorties.push_back(id);
  }
}
