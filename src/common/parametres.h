// The settings of a run, read from its parameter file (input/reglages.h
// lists them with their keys and defaults) with the values derived from
// them, the recording switches, and the names of the run's files.  Filled
// once by the reader; the other subsystems read it.
#pragma once

constexpr int TailleChemin = 500;

struct Parametres {
  // --- General settings (units: mm, us, mm/us, g/cm3, GPa) -----------------
  double Vmax = 0.0;        // largest wave speed, for the time step
  double H = 0.0;           // grid step
  double Duree = 0.0;       // simulated duration
  double CoeffDeltaT = 0.0; // fraction of the stability limit
  int OrdreSpatial = 2;     // order of the spatial stencil (common/stencils.h)
  int ConditionBordXm = 0, ConditionBordXp = 0, ConditionBordYm = 0, ConditionBordYp = 0;
  double CoeffPML = 0.0;
  int W = 0; // absorbing-layer thickness in cells
  double VmaxPML = 0.0;
  // Absorbing-layer formulation: 0 split-field PML, 1 convolutional PML with
  // a complex frequency shift.  Its theoretical echo level in dB (the damping
  // profile, as CoeffPML for the split layer), its frequency shift at the
  // grid's side of the layer (1/us; negative: pi times the run's centre
  // frequency) and its largest coordinate stretch (1: none).
  int TypePML = 0;
  double ReflexionCPML = 160.0;
  double AlphaCPML = -1.0;
  double KappaCPML = 1.0;
  // Multi-axial damping of the convolutional layer: the ratio of the damping
  // along a layer to the damping across it (0: none).
  double RatioMPML = 0.0;
  int SourceType = 0; // 1 add, 2 impose
  int TypeAbsorption = 0; // 0 none, 1 viscous (Vx_Old, Vy_Old), 2 per-step factors

  // --- Derived ---------------------------------------------------------------
  double DeltaT = 0.0;
  double DeltaTsurH = 0.0;
  int IndiceTempsMax = 0;
  int IndiceTempsImage = 0;
  int IndiceTempsRecepteurs = 0;

  // --- Recording schedules and switches --------------------------------------
  double PeriodImage = 0.0;
  double PeriodRecepteurs = 0.0;
  int IndiceTempsAffichageTempsRestant = 0;
  int NumberSelectedSnapshots = 0;
  int* SnapshotsTimeSelection = nullptr;
  int IsSkipFileCreated = 0, IsDoneFileCreated = 0, Is_TR_mode_with_initial_condition = 0;
  int RcvDwnSmplng = 0;
  char ImageFolder[500] = {};
  int FoundImageFolder = 0;
  // The switches of the recorded quantities are owned by their rows
  // (grid/grandeurs.h).
  int ModePhotoAc = 0; // 1 when a valid photoacoustic map is configured (CartePhotoAc)

  // --- Files -----------------------------------------------------------------
  // Run directory prefix: every file of the run directory is Repertoire +
  // name, no separator inserted.
  char Repertoire[TailleChemin] = {};
  char NomParametres[TailleChemin] = {};
  char NomCarte[TailleChemin] = {};        // the map that opened
  char NomCartePhotoAc[TailleChemin] = {}; // the photoacoustic map, or empty
  char NomSignalPhotoAc[500] = {};         // its signal, as named in the parameter file
};
