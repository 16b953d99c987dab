# Read by CTest after the discovered tests: the tests that play sound share the one
# null sink of the test audio server and listen to it, so they run one at a time.
set_tests_properties(
    AlertPluginLibraryTest.PlaysTheEmbeddedSoundThroughTheAudioServer
    QtAudioPlayerTest.PlaysTheSoundOnTheServerAndReleasesTheOutputAfterwards
    QtAudioPlayerTest.OverlappingSoundsPlayTogether
    PROPERTIES RESOURCE_LOCK quorvanem_audio_server)
