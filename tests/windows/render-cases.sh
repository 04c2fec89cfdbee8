# Sourced by the Wine tests: the renders that must come out the same on Windows as on Linux.
# One case a line: NAME INPUT OPTIONS... (stereo.wav, mono.wav and the mono sidechain sc.wav are
# made by the test host).
render_cases=(
  "defaults stereo.wav"
  "voices stereo.wav --set dirt=85 --set blend=70 --set bassdrv=90 --set gtrfuzz=80 --set gtroct=65 --set body=3 --set pres=-2.5 --set out=-3"
  "effects stereo.wav --set griton=on --set gritdrv=60 --set gritchar=30 --set filton=on --set fmode=BP --set fcutoff=900 --set freso=55 --set fenv=40 --set octon=on --set octup=50 --set octsub=40 --set choron=on --set chormix=45 --set phason=on --set phasmix=35 --set mix=80"
  "sidechain stereo.wav --sidechain sc.wav --set scext=on --set pump=80 --set scatk=2 --set screl=120"
  "pump-mono mono.wav --block 256 --bpm 128 --playing --set pump=75 --set div=1/8 --set monolow=off --set cross=180"
)
