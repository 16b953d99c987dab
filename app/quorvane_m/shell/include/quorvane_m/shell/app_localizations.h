#pragma once

// Every text the operator sees, English only: fixed texts as constants and one
// routine per message that takes values. Features add their texts here.

#include "quorvanem/ui_kit/dialog_texts.h"

#include <QString>

namespace shell {

struct AppLocalizations
{
    // Fixed texts.
    static inline const QString add = "Add";
    static inline const QString all = "ALL";
    static inline const QString apply = "Apply";
    static inline const QString cancel = "Cancel";
    static inline const QString channels = "CHANNELS";
    static inline const QString createFolder = "Create folder";
    static inline const QString deviceHasNoIpAddress = "Device has no IP address!";
    static inline const QString error = "Error";
    static inline const QString execute = "Execute";
    static inline const QString failedToCreateFolder = "Failed to create folder";
    static inline const QString functionBlocks = "FUNCTION BLOCKS";
    static inline const QString loginAs = "LOGIN AS…";
    static inline const QString many = "MANY";
    static inline const QString noDataAvailable = "No data available";
    static inline const QString ok = "OK";
    static inline const QString openDialog = "Open dialog";
    static inline const QString pleaseConnectToADevice = "Please connect to a device";
    static inline const QString procedureExecutedSuccessfully = "Procedure executed successfully";
    // Failures of live edits on instruments.
    static inline const QString deviceIsLocked = "Device is locked";
    static inline const QString deviceRejectedTheValue = "Device rejected the value";
    static inline const QString propertyIsNoLongerAvailable = "Property is no longer available";
    static inline const QString resetToDefault = "Reset to default";
    static inline const QString searchColumns = "Search columns...";
    static inline const QString selectADevice = "SELECT A DEVICE";
    static inline const QString selectColumns = "SELECT COLUMNS";
    static inline const QString signOutOfSftp = "Sign out of SFTP";
    static inline const QString view = "View";
    // Walkthrough bubbles.
    static inline const QString tooltipGotIt = "Got It";
    static inline const QString tooltipNext = "Next";
    static inline const QString tooltipPrev = "Prev";
    // The settings panels' shared rows (number entries, colour rows, COLORING) and the
    // analog meter, bar, digital meter, LED and button panels.
    static inline const QString panelColoring = "COLORING";
    static inline const QString panelEnableLowerLimit = "ENABLE LOWER LIMIT";
    static inline const QString panelEnableUpperLimit = "ENABLE UPPER LIMIT";
    static inline const QString panelLimitValue = "LIMIT VALUE";
    static inline const QString panelLimitColor = "LIMIT COLOR";
    static inline const QString panelLowerLimitValue = "LOWER LIMIT VALUE";
    static inline const QString panelUpperLimitValue = "UPPER LIMIT VALUE";
    static inline const QString panelResolution = "RESOLUTION";
    static inline const QString panelMaxValue = "MAX VALUE";
    static inline const QString panelMinValue = "MIN VALUE";
    static inline const QString panelDisplayType = "DISPLAY TYPE";
    static inline const QString panelDisplayTypeTitle = "Display Type";
    static inline const QString panelDisplayWindow = "DISPLAY WINDOW";
    static inline const QString panelMilliseconds = " ms";
    static inline const QString panelMinValueNotANumber = "Min value must be a number";
    static inline const QString panelMinValueTooHigh = "Min value must be less than max value";
    static inline const QString panelMaxValueNotANumber = "Max value must be a number";
    static inline const QString panelMaxValueTooLow = "Max value must be greater than min value";
    static inline const QString panelLowerLimitNotANumber = "Lower limit must be a number";
    static inline const QString panelLowerLimitTooHigh = "Lower limit must be less than upper limit";
    static inline const QString panelUpperLimitNotANumber = "Upper limit must be a number";
    static inline const QString panelUpperLimitTooLow =
        "Upper limit must be greater than lower limit";
    static inline const QString panelBarColor = "BAR COLOR";
    static inline const QString panelAxis = "AXIS";
    static inline const QString panelBarAxis = "BAR AXIS";
    static inline const QString panelHorizontal = "HORIZONTAL";
    static inline const QString panelVertical = "VERTICAL";
    static inline const QString panelTextColor = "TEXT COLOR";
    static inline const QString panelSoundAlarm = "SOUND ALARM";
    static inline const QString panelSoundNoteFirst =
        "* Disabled in preview. If the widget is used in";
    static inline const QString panelSoundNoteSecond = "QuorvaneM, the sound will be enabled.";
    static inline const QString panelResetType = "RESET TYPE";
    static inline const QString panelUserResetNote = "* User must click the LED to reset it.";
    static inline const QString panelTimeoutInMs = "TIMEOUT IN MS";
    static inline const QString panelColor = "COLOR";
    static inline const QString panelStartLabel = "START LABEL";
    static inline const QString panelStartColor = "START COLOR";
    static inline const QString panelStopLabel = "STOP LABEL";
    static inline const QString panelStopColor = "STOP COLOR";
    // The FFT and recorder settings panels.
    static inline const QString spectrumPanelLineThickness = "LINE THICKNESS";
    static inline const QString spectrumPanelSignalColor = "SIGNAL COLOR";
    static inline const QString spectrumPanelNumberOfLines = "NUMBER OF LINES";
    static inline const QString spectrumPanelDisplayType = "DISPLAY TYPE";
    static inline const QString spectrumPanelDisplayTypeTitle = "Y Axis Display Type";
    static inline const QString spectrumPanelPhysicalRefPoint = "PHYSICAL REF. POINT";
    static inline const QString spectrumPanelDbRefPoint = "dB REF. POINT";
    static inline const QString spectrumPanelNumberFormatting = "Y AXIS NUMBER FORMATTING";
    static inline const QString spectrumPanelYAutoscale = "Y AUTOSCALE";
    static inline const QString spectrumPanelXAutoscale = "X AUTOSCALE";
    static inline const QString spectrumPanelYMax = "Y MAX";
    static inline const QString spectrumPanelYMin = "Y MIN";
    static inline const QString spectrumPanelXMax = "X MAX";
    static inline const QString spectrumPanelXMin = "X MIN";
    static inline const QString spectrumPanelLogNote =
        "Max value will round up and min value down to the closes power of 10!";
    static inline const QString spectrumPanelHistogram = "HISTOGRAM";
    static inline const QString spectrumPanelFrequencySpan = "SHOW FREQUENCY SPAN";
    static inline const QString spectrumPanelGlobalMaximum = "SHOW GLOBAL MAXIMUM";
    static inline const QString spectrumPanelGlobalMaximumPosition = "GLOBAL MAXIMUM POSITION";
    static inline const QString spectrumPanelGlobalMaximumPositionTitle = "SET GLOBAL MAX POSITION";
    static inline const QString spectrumPanelTopLeft = "TOP LEFT";
    static inline const QString spectrumPanelTopRight = "TOP RIGHT";
    static inline const QString spectrumPanelBottomRight = "BOTTOM RIGHT";
    static inline const QString spectrumPanelBottomLeft = "BOTTOM LEFT";
    static inline const QString spectrumPanelXMinBelowZero = "X min must be 0 or more!";
    static inline const QString spectrumPanelXMinNotBelowMax = "X min must be less then X max!";
    static inline const QString spectrumPanelXMaxNotANumber = "X max must be a number!";
    static inline const QString spectrumPanelXMaxBelowMin = "X max must be more then X min!";
    static inline const QString spectrumPanelYMinNotANumber = "Y min must be a number!";
    static inline const QString spectrumPanelYMinNotBelowMax = "Y min must be less then Y max!";
    static inline const QString spectrumPanelYMinNotPositive = "Y min must be positive!";
    static inline const QString spectrumPanelYMaxNotANumber = "Y max must be a number!";
    static inline const QString spectrumPanelYMaxNotAboveMin = "Y max must be more then Y min!";
    static inline const QString spectrumPanelPhysicalRefNotPositive =
        "Physical reference point must be more than 0!";
    static inline const QString spectrumPanelDbRefNotANumber =
        "dB reference point must be a number!";
    static inline const QString spectrumPanelLinesNotANumber = "Number of lines must be a number";
    static inline const QString spectrumPanelLinesNotPositive = "Number must be positive";
    static inline const QString spectrumPanelLinesNotPowerOfTwo =
        "The number of lines must be a power of 2";
    static inline const QString spectrumPanelLinesRefused =
        "The number of lines must be a power of 2!";
    static inline const QString recorderPanelSingleYAxis = "SINGLE Y-AXIS";
    static inline const QString recorderPanelManualLimits = "MANUAL LIMITS";
    static inline const QString recorderPanelYAxisDisplayType = "Y AXIS DISPLAY TYPE";
    static inline const QString recorderPanelDisplayedWindow = "DISPLAYED WINDOW IN SECONDS";
    static inline const QString recorderPanelDisplayedWindowSubtitle = "Displayed to 1 decimal";
    static inline const QString recorderPanelDisplayedWindowTitle = "DISPLAYED WINDOW";
    static inline const QString recorderPanelManualResolution = "MANUAL RESOLUTION";
    static inline const QString recorderPanelResolution = "RESOLUTION";
    static inline const QString recorderPanelResolutionNote =
        "* This will only change the number of decimals shown in settings. Max 15";
    static inline const QString recorderPanelSignalOptions = "SIGNAL OPTIONS";
    static inline const QString recorderPanelEnterAValue = "Please enter a value!";
    static inline const QString recorderPanelYMinNotANumber = "Y min must be a number";
    static inline const QString recorderPanelYMaxNotANumber = "Y max must be a number";
    static inline const QString recorderPanelYMaxNotAboveMin = "Y max must be more then Y min";
    static inline const QString recorderPanelWindowNotANumber = "Display window must be a number";
    // The longest window the recorder keeps, in seconds, as its messages name it.
    static inline const QString recorderPanelWindowMaximum = "60";
    static inline const QString recorderPanelResolutionNotInteger =
        "resolution must be an integer number";
    static inline const QString recorderPanelResolutionNegative =
        "resolution must be a positive number";
    static inline const QString recorderPanelResolutionTooHigh = "resolution must be 15 or less";
    static inline const QString recorderPanelResolutionNotANumber = "resolution must be a number!";
    static inline const QString recorderPanelResolutionNotPositive = "Resolution must be positive!";
    // The general property, 2-D recorder, vector scope, map and image panels and the image
    // gallery.
    static inline const QString propertyPanelProperty = "PROPERTY";
    static inline const QString propertyPanelAttribute = "ATTRIBUTE";
    static inline const QString propertyPanelDisplay = "DISPLAY";
    static inline const QString propertyPanelOrientation = "ORIENTATION";
    static inline const QString propertyPanelDecimalPlaces = "DECIMAL PLACES";
    static inline const QString propertyPanelIndicator = "INDICATOR";
    static inline const QString propertyPanelDecoration = "DECORATION";
    static inline const QString propertyPanelDecorationColor = "DECORATION COLOR";
    static inline const QString propertyPanelButtonText = "BUTTON TEXT";
    static inline const QString propertyPanelButtonColor = "BUTTON COLOR";
    static inline const QString propertyPanelResult = "RESULT";
    static inline const QString propertyPanelResultDuration = "RESULT DURATION";
    static inline const QString propertyPanelArguments = "ARGUMENTS";
    static inline const QString propertyPanelArgumentsNote = "Unset arguments are asked for on click";
    static inline const QString propertyPanelClearArguments = "CLEAR ARGUMENTS";
    static inline const QString propertyPanelUnsetArgument = "—";
    static inline const QString propertyPanelStay = "STAY";
    static inline const QString propertyPanelSeconds = " S";
    static inline const QString propertyPanelButton = "BUTTON";
    static inline const QString propertyPanelTable = "TABLE";
    static inline const QString propertyPanelSlider = "SLIDER";
    static inline const QString propertyPanelTextField = "TEXT FIELD";
    static inline const QString propertyPanelCheckbox = "CHECKBOX";
    static inline const QString propertyPanelSwitch = "SWITCH";
    static inline const QString twoDPanelXAxisTitle = "X AXIS TITLE";
    static inline const QString twoDPanelYAxisTitle = "Y AXIS TITLE";
    static inline const QString twoDPanelSignalColor = "SIGNAL COLOR";
    static inline const QString twoDPanelYAutoscale = "Y AUTOSCALE";
    static inline const QString twoDPanelXAutoscale = "X AUTOSCALE";
    static inline const QString twoDPanelYMax = "Y MAX";
    static inline const QString twoDPanelYMin = "Y MIN";
    static inline const QString twoDPanelXMax = "X MAX";
    static inline const QString twoDPanelXMin = "X MIN";
    static inline const QString twoDPanelUnset = "-";
    static inline const QString twoDPanelXMinNotANumber = "X min must be a number!";
    static inline const QString twoDPanelXMinTooHigh = "X min must be less than X max!";
    static inline const QString twoDPanelXMaxNotANumber = "X max must be a number!";
    static inline const QString twoDPanelXMaxTooLow = "X max must be more than X min!";
    static inline const QString twoDPanelYMinNotANumber = "Y min must be a number!";
    static inline const QString twoDPanelYMinTooHigh = "Y min must be less than Y max!";
    static inline const QString twoDPanelYMaxNotANumber = "Y max must be a number!";
    static inline const QString twoDPanelYMaxTooLow = "Y max must be more than Y min!";
    static inline const QString scopePanelPhaseCount = "PHASE COUNT";
    static inline const QString scopePanelSignalAssignment = "SIGNAL ASSIGNMENT";
    static inline const QString scopePanelNotAssigned = "Not assigned";
    static inline const QString scopePanelVoltageScale = "VOLTAGE SCALE";
    static inline const QString scopePanelCurrentScale = "CURRENT SCALE";
    static inline const QString scopePanelGridDivisions = "GRID DIVISIONS";
    static inline const QString scopePanelShowResults = "SHOW RESULTS";
    static inline const QString scopePanelShowFrequencyInfo = "SHOW FREQUENCY INFO";
    static inline const QString scopePanelVoltageScaleInvalid =
        "Voltage scale must be a positive number!";
    static inline const QString scopePanelCurrentScaleInvalid =
        "Current scale must be a positive number!";
    static inline const QString scopePanelVoltage = "U (Voltage)";
    static inline const QString scopePanelCurrent = "I (Current)";
    static inline const QString scopePanelPhase = "φ (Phase)";
    static inline const QString scopePanelFrequency = "f (Frequency)";
    static inline const QString mapPanelShowPath = "SHOW PATH";
    static inline const QString mapPanelLineThickness = "LINE THICKNESS";
    static inline const QString imagePanelImageFile = "IMAGE FILE";
    static inline const QString imagePanelImagePath = "IMAGE PATH";
    static inline const QString imagePanelImageSource = "IMAGE SOURCE";
    static inline const QString imagePanelImageFit = "IMAGE FIT";
    static inline const QString imageGallerySelectImage = "Select image";
    static inline const QString imageGalleryBrowse = "BROWSE";
    static inline const QString imageGalleryDeleteImage = "DELETE IMAGE?";
    static inline const QString imageGalleryDeleteMessage =
        "Widgets using this image will no longer display it!";
    // Component tag labels of the component grid.
    static inline const QString tagAi = "AI";
    static inline const QString tagCan = "CAN";
    static inline const QString tagNavigation = "NAVIGATION";
    static inline const QString tagDo = "DO";
    static inline const QString tagAo = "AO";
    static inline const QString tagCnt = "CNT";
    static inline const QString tagDiPort = "DIPort";
    // Setup files opened from outside.
    static inline const QString setupFileCouldNotBeRead = "This setup file could not be read";
    static inline const QString overwriteSetup = "Overwrite Setup";
    static inline const QString overwriteCaps = "OVERWRITE";
    static inline const QString openSetup = "Open Setup";
    static inline const QString disconnectCaps = "DISCONNECT";
    // The signals page and the system-monitor selection.
    static inline const QString search = "SEARCH";
    static inline const QString selectAll = "Select all";
    static inline const QString deselectAll = "Deselect all";
    static inline const QString recommended = "Recommended";
    static inline const QString unused = "Unused";
    static inline const QString gpsSignalGroups = "GPS SIGNAL GROUPS";
    static inline const QString addSignals = "Add signals";
    static inline const QString widgetMustHaveAtLeastOneSignal =
        "Widget must have at least one signal attached!";
    static inline const QString systemMonitorSelection = "SYSTEM MONITOR SELECTION";
    // The side menu's app-wide section and the offline map settings.
    static inline const QString settingsCaption = "Settings";
    static inline const QString offlineMaps = "Offline maps";
    static inline const QString offlineMapSettings = "OFFLINE MAP SETTINGS";
    // The configuration page and its topology list.
    static inline const QString topology = "Topology";
    static inline const QString overview = "Overview";
    static inline const QString overviewTitle = "OVERVIEW";
    static inline const QString device = "Device";
    static inline const QString deviceCaps = "DEVICE";
    static inline const QString selectAComponent = "Select a component";
    static inline const QString loadingDeviceConfiguration = "Loading device configuration";
    static inline const QString failedToLoadDeviceConfiguration =
        "Failed to load device configuration";
    static inline const QString retry = "Retry";
    static inline const QString synchronization = "Synchronization";
    static inline const QString uploadOrDownloadDeviceConfiguration =
        "Upload or download device configuration";
    static inline const QString deviceConfigurationTooltipTitle = "Device Configuration";
    static inline const QString deviceConfigurationTooltipText =
        "Tiles with an arrow will take you to the properties of the selected "
        "device/function block/channel";
    static inline const QString functionBlocksTooltipText =
        "Here you can see all the function blocks currently on the device. If there is a plus "
        "button on the right side you can also add new ones.";
    static inline const QString configTab = "CONFIG";
    // The configuration header, its drawer section, the sub-devices and group members.
    static inline const QString configCaption = "Config";
    static inline const QString deviceFiles = "Device Files";
    static inline const QString subDevices = "Sub-devices";
    static inline const QString addSubDevice = "Add sub-device";
    static inline const QString configureCaps = "CONFIGURE";
    static inline const QString removeCaps = "REMOVE";
    static inline const QString removeFromGroup = "REMOVE FROM GROUP";
    // The spelling is the system's own.
    static inline const QString successfulyRemovedASubDevice = "Successfuly removed a sub device";
    static inline const QString failedToRemoveASubDevice = "Failed to remove a sub device";
    // The common dialogs (the kit holds them, since it sits below the shell) and the
    // vector scope's signal assignment.
    static inline const QString confirmCaps = ui_kit::dialog_texts::confirmCaps;
    static inline const QString cancelCaps = ui_kit::dialog_texts::cancelCaps;
    static inline const QString numberOfLines = ui_kit::dialog_texts::numberOfLines;
    // The component page, its attribute rows and the component status.
    static inline const QString details = "Details";
    static inline const QString status = "Status";
    static inline const QString deviceInfo = "Device Info";
    static inline const QString signalDescriptor = "Signal Descriptor";
    static inline const QString domainSignalDescriptor = "Domain Signal Descriptor";
    static inline const QString name = "Name";
    static inline const QString description = "Description";
    static inline const QString active = "Active";
    static inline const QString globalId = "Global ID";
    static inline const QString localId = "Local ID";
    static inline const QString tags = "Tags";
    static inline const QString autoIncrement = "Auto increment";
    static inline const QString pleaseEnterAValue = "Please enter a value";
    static inline const QString componentStatus = "Component Status";
    static inline const QString componentStatusCaps = "COMPONENT STATUS";
    static inline const QString statusOk = "Ok";
    static inline const QString statusWarning = "Warning";
    static inline const QString statusError = "Error";
    static inline const QString noComponentsMatchTheSelectedFilters =
        "No components match the selected filters";
    // The property list and the callable results.
    static inline const QString errorSettingTheProperty = "Error setting the property";
    static inline const QString errorExecutingProcedure = "Error executing procedure";
    static inline const QString errorExecutingFunction = "Error executing function";
    static inline const QString functionResultCaption = "Function result";
    static inline const QString pickAColor = "Pick a color!";
    static inline const QString change = "Change";
    // The property picker.
    static inline const QString selectProperty = "Select property";
    static inline const QString propertyPickerPrompt =
        "Search for a device setting, property, or function to access from this widget.";
    static inline const QString procedure = "Procedure";
    static inline const QString function = "Function";
    static inline const QString unsupportedPropertyType =
        "Only string, integer, float, boolean, list, dictionary, struct, enumeration, ratio, "
        "complex, procedure and function properties are supported";
    // The function block selection.
    static inline const QString selectAFunctionBlock = "Select a function block";
    static inline const QString searchFunctionBlocksHint = "Search function blocks...";
    static inline const QString failedToCreateFunctionBlock = "Failed to create function block!";
    // The device configuration transfer and the CONFIG tile.
    static inline const QString uploadConfigCaps = "UPLOAD CONFIG";
    static inline const QString downloadConfigCaps = "DOWNLOAD CONFIG";
    static inline const QString configCaps = "CONFIG";
    static inline const QString configurationUploadedNotice = "Configuration uploaded";
    static inline const QString configurationFileIsEmpty = "Configuration file is empty";
    static inline const QString failedToDownloadConfigurationFromDevice =
        "Failed to download configuration from device";
    static inline const QString errorExportingConfigurationToFile =
        "Error exporting configuration to file";
    static inline const QString errorReadingConfigurationFromFile =
        "Error reading configuration from file";
    // The function blocks card.
    static inline const QString addANewFunctionBlock = "Add a new function block";
    static inline const QString deleteOrConfigureFunctionBlock =
        "Delete or configure function block";
    static inline const QString failedToRemoveFunctionBlock = "Failed to remove function block";
    // The device file browser, the SFTP login dialog and saving setups.
    static inline const QString sftpTitle = "SFTP";
    static inline const QString sftpLogin = "SFTP Login";
    static inline const QString usernameCaps = "USERNAME";
    static inline const QString passwordCaps = "PASSWORD";
    static inline const QString pleaseEnterAUsername = "Please enter a username!";
    static inline const QString pleaseEnterAPassword = "Please enter a password!";
    static inline const QString useDefaultUser = "USE DEFAULT USER";
    static inline const QString loginCaps = "LOGIN";
    static inline const QString retryCaps = "RETRY";
    static inline const QString notConnected = "Not connected";
    static inline const QString sftpConnectionReset = "SFTP connection reset";
    static inline const QString errorBrowsingDeviceFiles = "Error browsing device files";
    static inline const QString checkingCredentials = "Checking credentials";
    static inline const QString showHiddenFiles = "Show hidden files";
    static inline const QString hideHiddenFiles = "Hide hidden files";
    static inline const QString uploadCaps = "UPLOAD";
    static inline const QString deleteSelected = "Delete selected";
    static inline const QString deleteCaps = "DELETE";
    static inline const QString downloadCaps = "DOWNLOAD";
    static inline const QString deleteFolderTitle = "Delete folder?";
    static inline const QString newFolder = "New Folder";
    static inline const QString folderNameCaps = "FOLDER NAME";
    static inline const QString createCaps = "CREATE";
    static inline const QString failedToDelete = "Failed to delete!";
    static inline const QString failedToUploadFile = "Failed to upload file!";
    static inline const QString failedToSaveFile = "Failed to save the file";
    static inline const QString trustNewKeyCaps = "TRUST NEW KEY";
    static inline const QString trustNewHostKey = "Trust New Host Key";
    static inline const QString trustCaps = "TRUST";
    static inline const QString saveSetup = "Save setup";
    static inline const QString saveViews = "Save Views";
    static inline const QString saveViewsMessage =
        "Do you want to include your current views in this setup?";
    static inline const QString noCaps = "NO";
    static inline const QString yesCaps = "YES";
    static inline const QString clearLiveViews = "Clear Live Views";
    static inline const QString clearLiveViewsMessage =
        "The new configuration no longer has the signals the current live views were built on. "
        "Clear the live views for this device too?";
    static inline const QString dontAskMeAgain = "Don't ask me again";
    static inline const QString keepCaps = "KEEP";
    static inline const QString clearCaps = "CLEAR";
    static inline const QString thereIsNoNamedSetupToSave = "There is no named setup to save";
    static inline const QString sftpLoginFailed = "SFTP login failed";
    static inline const QString setupContainsNoConfigurationData =
        "This setup contains no configuration data";
    static inline const QString useAtMost64Characters = "Use at most 64 characters";
    static inline const QString spacesAreNotAllowed = "Spaces are not allowed";
    static inline const QString useOnlyLettersDigits = "Use only letters, digits, _ - and .";
    static inline const QString nameCannotBeDot = "A name cannot be \".\" or \"..\"";
    static inline const QString nameCannotContain = "A name cannot contain / \\ : * ? \" < > |";
    // The value editors, the container editors, the edit dialogs and the
    // callable arguments.
    static inline const QString valueRequired = "Please enter a value!";
    static inline const QString notAValidInteger = "Not a valid integer!";
    static inline const QString notAValidDouble = "Not a valid double!";
    static inline const QString notAValidNumber = "Not a valid number!";
    static inline const QString notAValidFloat = "Not a valid float!";
    static inline const QString notAValidBoolean = "Not a valid boolean!";
    static inline const QString duplicateKey = "Duplicate key!";
    static inline const QString suggestedValues = "Suggested values";
    static inline const QString numerator = "Numerator";
    static inline const QString denominator = "Denominator";
    static inline const QString real = "Real";
    static inline const QString imaginary = "Imaginary";
    static inline const QString elementType = "Element type";
    static inline const QString keyType = "Key type";
    static inline const QString valueType = "Value type";
    static inline const QString kindInteger = "Integer";
    static inline const QString kindFloat = "Float";
    static inline const QString kindString = "String";
    static inline const QString kindBoolean = "Boolean";
    static inline const QString key = "Key";
    static inline const QString value = "Value";
    static inline const QString close = "Close";
    static inline const QString runCaps = "RUN";
    // The component views.
    static inline const QString inputPorts = "INPUT PORTS";
    static inline const QString configurationCaps = "CONFIGURATION";
    static inline const QString propertiesCaps = "PROPERTIES";
    static inline const QString outputSignals = "OUTPUT SIGNALS";
    static inline const QString displayDuration = "Display duration:";
    // The configuration section of a device's page and its transfers over SFTP.
    static inline const QString unnamedConfiguration = "Unnamed configuration";
    static inline const QString newConfigurationEntry = "New configuration…";
    static inline const QString uploadConfigurationEntry = "Upload configuration…";
    static inline const QString saveCaps = "SAVE";
    static inline const QString newCaps = "NEW";
    static inline const QString loadCaps = "LOAD";
    static inline const QString saveItem = "Save";
    static inline const QString saveAsItem = "Save As…";
    static inline const QString exportItem = "Export…";
    static inline const QString loadConfigurationTitle = "Load Configuration";
    static inline const QString newConfigurationTitle = "New Configuration";
    static inline const QString newConfigurationMessage =
        "Start a new configuration? This resets the device and discards any unsaved changes to "
        "the current configuration.";
    static inline const QString saveConfigurationTitle = "Save Configuration";
    static inline const QString overwriteConfigurationTitle = "Overwrite Configuration";
    static inline const QString saveConfigurationAsTitle = "Save Configuration As";
    static inline const QString configurationNameLabel = "Configuration name";
    static inline const QString pleaseEnterAConfigurationName =
        "Please enter a configuration name!";
    static inline const QString configurationActionFailed = "Configuration action failed";
    static inline const QString adaptedConfigurationNotWritten =
        "Could not write the adapted configuration to the device — loading the original";
    static inline const QString errorUploadingConfigurationToDevice =
        "Error uploading configuration to device";
    // The storing and XCP cards.
    static inline const QString storing = "Storing";
    static inline const QString xcp = "XCP";
    static inline const QString numberOfChannels = "Number of channels";
    static inline const QString filename = "Filename";
    static inline const QString location = "Location";
    static inline const QString ip = "IP";
    static inline const QString port = "Port";
    static inline const QString storingUnavailable = "Unavailable";
    static inline const QString storingAvailable = "Available";
    static inline const QString storingNotStoring = "Not Storing";
    static inline const QString storingContinuous = "Continuous";
    static inline const QString storingWaitingForTrigger = "Waiting for Trigger";
    static inline const QString storingWritingToFile = "Writing to File";
    static inline const QString unknownStoringStatus = "Unknown Storing Status";

    // The SETUPS tab and the device setups page.
    static inline const QString setupsTab = "SETUPS";
    static inline const QString deviceSetupsTitle = "DEVICE SETUPS";
    static inline const QString groupPill = "Group";
    static inline const QString noGroupMembersAreConnected = "No group members are connected";
    static inline const QString searchSetupsHint = "Search setups ...";
    static inline const QString loadingConfigurations = "Loading configurations ...";
    static inline const QString loadingSetupFilesFromDevice = "Loading setup files from device ...";
    static inline const QString loadingLocalSetups = "Loading local setups ...";
    static inline const QString sftpNotConnectedBanner =
        "SFTP not connected — setup files on device are not available";
    static inline const QString changeSftpUser = "Change SFTP user";
    static inline const QString refreshSetups = "Refresh setups";
    static inline const QString switchToListView = "Switch to list view";
    static inline const QString switchToGridView = "Switch to grid view";
    static inline const QString uploadQmsFile = "Upload .qms file";
    static inline const QString importQmsFile = "Import .qms file";
    static inline const QString createANewSetup = "Create a new setup";
    static inline const QString noMatchingSetups = "No matching setups";
    static inline const QString setupsNotSupported = "Setups are not supported on this device";
    static inline const QString noLocalSetups = "No local setups";
    static inline const QString noConfigurationsFound = "No configurations found";
    static inline const QString activeCaps = "ACTIVE";
    static inline const QString readOnly = "Read only";
    static inline const QString menuSave = "Save";
    static inline const QString menuLoadViews = "Load views";
    static inline const QString menuDownloadQms = "Download .qms";
    static inline const QString menuCopyToLocal = "Copy to local";
    static inline const QString menuSetIcon = "Set icon";
    static inline const QString menuRemoveIcon = "Remove icon";
    static inline const QString menuRename = "Rename";
    static inline const QString menuDelete = "Delete";
    static inline const QString deviceLockedLoadRefused =
        "The device is locked — unlock it to load a setup";
    static inline const QString viewClientLoadRefused =
        "Connected as a view client — setups can only be loaded from a control connection";
    static inline const QString groupedConnectionLoadRefused =
        "A grouped connection has no configuration of its own — open a member to load its setups";
    static inline const QString newSetup = "New Setup";
    static inline const QString setupNameCaps = "SETUP NAME";
    static inline const QString startWithACleanConfig = "Start with a clean config";
    static inline const QString renameSetup = "Rename Setup";
    static inline const QString newNameCaps = "NEW NAME";
    static inline const QString renameCaps = "RENAME";
    static inline const QString loadSetup = "Load Setup";
    static inline const QString deleteSetup = "Delete Setup";
    static inline const QString configOnlyCaps = "CONFIG ONLY";
    static inline const QString deleteAllCaps = "DELETE ALL";
    static inline const QString failedToRemoveIconFromDevice = "Failed to remove icon from device";
    static inline const QString adaptedArchiveNotStored =
        "Could not update the stored setup file on the device — the adapted views are still "
        "applied";
    static inline const QString invalidQmsArchive = "Invalid file — not a valid .qms archive";
    static inline const QString qmsMissingConfigOrViews =
        "Invalid .qms file — missing config or views";
    static inline const QString fileGivesNoSetupName = "The file name gives no setup name";
    static inline const QString failedToUploadQmsFile = "Failed to upload .qms file";
    static inline const QString setupConfigurationNotWritten =
        "The setup file was stored, but its configuration could not be written — the device "
        "still has its previous one";
    static inline const QString deviceRejectedTheSetupConfiguration =
        "Device rejected the setup configuration";

    // The instrument settings page.
    static inline const QString editPrefix = "Edit ";
    static inline const QString preview = "PREVIEW";
    static inline const QString showLegend = "SHOW LEGEND";
    static inline const QString customWidgetTitle = "CUSTOM WIDGET TITLE";
    static inline const QString caption = "CAPTION";
    static inline const QString showTitle = "SHOW TITLE";
    static inline const QString titleCaps = "TITLE";
    static inline const QString textCaps = "TEXT";
    static inline const QString buttonType = "BUTTON TYPE";
    static inline const QString startSlashStop = "START / STOP";
    static inline const QString startStopOption = "START/STOP";
    static inline const QString signalsCaps = "SIGNALS";
    static inline const QString signalCaps = "SIGNAL";
    static inline const QString groupOfSignals = "GROUP OF SIGNALS";
    static inline const QString operationIrreversible = "This operation is irreversible!";
    static inline const QString kindLed = "LED";
    static inline const QString kindBar = "Bar";
    static inline const QString kindAnalogMeter = "Analog Meter";
    static inline const QString kindDigitalMeter = "Digital Meter";
    static inline const QString kindRecorder = "Recorder";
    static inline const QString kindButton = "Button";
    static inline const QString kindMap = "Map";
    static inline const QString kindVectorScope = "Vector Scope";
    static inline const QString kindRecorder2D = "2D Recorder";
    static inline const QString kindImage = "Image";
    static inline const QString kindProperty = "Property";
    static inline const QString kindWidget = "Widget";
    // The live tab: the pager and its walkthrough hint, the view row, the live menu and
    // the views page, view export and import, and the add-instrument sheet.
    static inline const QString liveTab = "LIVE";
    static inline const QString addNewScreen = "Add new screen?";
    static inline const QString addingNewWidgets = "Adding new Widgets";
    static inline const QString addingNewWidgetsText =
        "Pressing the button will display a list of available widgets that you can add to the "
        "layout.";
    static inline const QString liveCaption = "Live";
    static inline const QString systemMonitorRows = "System monitor rows";
    static inline const QString rename = "Rename";
    static inline const QString reorder = "Reorder";
    static inline const QString importTile = "Import";
    static inline const QString exportTile = "Export";
    static inline const QString importFromQms = "Import from QMS";
    static inline const QString deleteTile = "Delete";
    static inline const QString renameView = "Rename view";
    static inline const QString views = "Views";
    static inline const QString thisOperationIsIrreversible = "This operation is irreversible!";
    static inline const QString errorReadingFile = "Error reading file";
    static inline const QString errorReadingQmsFile = "Error reading QMS file";
    static inline const QString couldNotReadQmsFile = "Could not read QMS file";
    static inline const QString qmsFileContainsNoScreens = "QMS file contains no screens";
    static inline const QString replaceCurrentScreens = "Replace current screens?";
    static inline const QString replaceCurrentScreensMessage =
        "This will replace all your current screens with the ones from the QMS file.";
    // A failed export of a view file.
    static inline const QString viewExportFailed = "Export failed";
    // Said once when the stored views of a device could not all be read.
    static inline const QString storedScreensKeptAside =
        "The stored screens could not all be read; a copy of them was kept aside";
    static inline const QString addNewWidget = "Add new widget";
    static inline const QString digitalMeterRow = "DIGITAL METER";
    static inline const QString analogMeterRow = "ANALOG METER";
    static inline const QString recorderRow = "RECORDER";
    static inline const QString fftRow = "FFT";
    static inline const QString mapRow = "MAP";
    static inline const QString barRow = "BAR";
    static inline const QString vectorScopeRow = "VECTOR SCOPE";
    static inline const QString recorder2dRow = "2D RECORDER";
    static inline const QString buttonRow = "BUTTON";
    static inline const QString ledRow = "LED";
    static inline const QString imageRow = "IMAGE";
    static inline const QString generalPropertyRow = "PROPERTY";
    static inline const QString startStopButtonName = "START/STOP";
    static inline const QString imageWidgetName = "Image";
    static inline const QString buttonLoadingTitle = "LOADING";
    static inline const QString buttonStartTitle = "START";
    static inline const QString buttonStopTitle = "STOP";

    // Messages with values. Where a name is quoted, it stands between two
    // straight double-quote characters.
    static QString configurationUploaded(const QString& name);
    // "Function result: " and the text, also an empty one.
    static QString functionResult(const QString& text);
    // "Function result — " and the name; "Function result" alone without one.
    static QString functionResultTitle(const QString& name);
    static QString errorExecutingProcedureWith(const QString& error);
    static QString deleteFB(const QString& name);
    // "No matches", a blank and the query between double quotes.
    static QString noMatches(const QString& query);
    // "Failed to load device configuration to device " and the id.
    static QString failedToLoadDeviceConfigurationTo(const QString& deviceId);
    static QString loadConfigurationMessage(const QString& name);
    static QString overwriteConfigurationMessage(const QString& name);
    static QString removeInputPort(const QString& signalName);
    static QString saveConfigurationMessage(const QString& name);
    static QString removeSubdeviceConfirmation(const QString& label);
    static QString removeSubdeviceOfflineConfirmation(const QString& serial);
    static QString removeSubdeviceDone(const QString& label);
    static QString removeSubdeviceFailed(const QString& label);
    static QString removeSubdeviceSetupUpdated(const QString& setupName);

    static QString inactive_signals_warning(const QString& names);
    static QString propertyBatchApplyFailed(int failures, int total);

    static QString delete_view_title(const QString& name);
    static QString save_view_export_title(const QString& fileName);

    static QString configurationOtherModelMessage(const QString& sourceLabel,
                                                  const QString& sourceSerial,
                                                  const QString& destinationLabel);
    static QString configurationOtherModulesMessage(const QString& sourceLabel,
                                                    const QString& sourceModules,
                                                    const QString& destinationModules);
    static QString configurationRetargeted(const QString& serial);
    static QString configurationUploadNoPermission(const QString& path);
    static QString createFolderNoPermission(const QString& path);
    static QString loadLocalSetupMessage(const QString& name);
    static QString localSetupSaved(const QString& name);
    static QString qmsFolderNoPermission(const QString& path);
    static QString recorderSignalOptionsTitle(const QString& axisName);
    static QString recorderWindowSizeRange(const QString& maximum);
    static QString saveSetupFailed(const QString& name);
    static QString setupApplied(const QString& name);
    static QString setupCopiedToLocal(const QString& name);
    static QString setupDeviceLoadFailed(const QString& name);
    static QString setupsFolderMissing(const QString& path);
    static QString setupsGroupApplied(const QString& name, int count);
    static QString setupsGroupApplyFailed(const QString& name, const QString& list);
    static QString setupsGroupKeptOwnConfig(const QString& name, const QString& list);
    static QString setupsGroupMemberSynced(const QString& name);
    static QString setupsGroupMissingMembers(const QString& name, const QString& list);
    static QString setupsGroupNotStored(const QString& name, const QString& list);
    static QString setupsGroupNotStoredBadName(const QString& name);
    static QString setupsGroupSavedPartial(const QString& name, const QString& list);
    static QString viewsOtherModelMessage(const QString& sourceLabel, const QString& sourceSerial,
                                          const QString& destinationLabel);
    static QString overwriteSetupMessage(const QString& name);
    static QString setupDeviceNotFound(const QString& label);
    static QString setupGroupNotReachable(const QString& name, const QString& list);
    static QString openSetupWhileConnectedMessage(const QString& name, const QString& device);
    static QString pleaseSelectAtLeastSignals(int count);
    // The device file browser and saving setups.
    static QString loadingWith(const QString& text);
    static QString selectedCount(int count);
    static QString fileSizeBytes(qint64 bytes);
    static QString deleteFolderMessage(const QString& name);
    static QString deleteItemsTitle(int count);
    static QString deleteItemsMessage(int count);
    static QString failedToDeleteItems(int count);
    static QString downloadedTo(const QString& path);
    static QString saveFileTitle(const QString& name);
    static QString hostKeyChanged(const QString& host, const QString& fingerprint);
    static QString trustNewHostKeyMessage(const QString& host);
    static QString saveSetupFileFailed(const QString& name);
    static QString saveSetupFailedWith(const QString& error);
    static QString setupsGroupNoOwnSerial(const QString& name, const QString& list);
    static QString checkingMember(const QString& label);
    static QString applyingToMember(const QString& label);
    // The SETUPS tab and the device setups page.
    static QString failedToCreateSetup(const QString& error);
    static QString setupCreated(const QString& name);
    static QString failedToRenameSetup(const QString& error);
    static QString renamedTo(const QString& name);
    static QString failedToDeleteSetup(const QString& error);
    static QString setupDeleted(const QString& name);
    static QString deleteSetupBothMessage(const QString& name);
    static QString deleteSetupMessage(const QString& name);
    static QString updatingIconFor(const QString& name);
    static QString removingIconFor(const QString& name);
    static QString failedToSetIcon(const QString& error);
    static QString failedToRemoveIcon(const QString& error);
    static QString failedToSaveIcon(const QString& cause);
    static QString iconSetFor(const QString& name);
    static QString iconRemovedFor(const QString& name);
    static QString iconShownUntilRefresh(const QString& name);
    static QString downloadingSetup(const QString& name);
    static QString failedToDownload(const QString& name);
    static QString failedToDownloadWith(const QString& error);
    static QString loadSetupMessage(const QString& name);
    static QString failedToLoadSetupFileFor(const QString& name);
    static QString failedToLoadSetupWith(const QString& error);
    static QString uploadingFile(const QString& fileName);
    static QString failedToUploadWith(const QString& error);
    static QString cannotUploadFile(const QString& fileName, const QString& reason);
    static QString cannotApplySetup(const QString& name, const QString& reason);
    static QString loadingViewsFrom(const QString& name);
    static QString failedToLoadViewsFrom(const QString& name);
    static QString failedToLoadViewsWith(const QString& error);
    static QString memberNotConnected(const QString& label);
    // The instrument settings page: "DELETE " + kind + " WIDGET?".
    static QString deleteWidgetQuestion(const QString& kind);

    // The local setups: the source and folder selectors, the local menu and
    // the local operations.
    static inline const QString localSource = "Local";
    static inline const QString appDocuments = "App documents";
    static inline const QString changeFolder = "Change folder…";
    static inline const QString changeCaps = "CHANGE";
    static inline const QString choosingAFolderNotSupported =
        "Choosing a folder is not supported on this platform";
    static inline const QString menuApplyToDevice = "Apply to device";
    static inline const QString menuExportQms = "Export .qms";
    static inline const QString saveSetupTitle = "Save Setup";
    static inline const QString invalidSetupName = "Invalid setup name";
    static inline const QString groupSetupNameNotStorable =
        "Group setup names are stored on the devices, so they can only use letters, digits, _ - . "
        "(max 64 characters)";
    static inline const QString renameSetupFailed = "Failed to rename setup";
    static QString savingSetup(const QString& name);
    static QString deleteLocalSetupFailed(const QString& name);
    static QString setLocalIconFailed(const QString& name);
    static QString removeLocalIconFailed(const QString& name);
    static QString exportFailed(const QString& name);
    static QString exportFailedWith(const QString& error);
    static QString exportTitle(const QString& name);
    static QString importingFile(const QString& fileName);
    static QString importFailed(const QString& fileName);
    static QString importFailedWith(const QString& error);
    static QString setupImported(const QString& name);
    static QString copyingSetup(const QString& name);
    static QString copyFailed(const QString& name);
    static QString copyFailedWith(const QString& error);
    // The vector scope's slots of phase n: "U1 (Voltage)", "I1 (Current)", "φ1 (Phase)" and
    // "φU2 (Voltage Angle)".
    static QString scopePanelVoltageOf(int phase);
    static QString scopePanelCurrentOf(int phase);
    static QString scopePanelPhaseOf(int phase);
    static QString scopePanelVoltageAngleOf(int phase);
    // "Invalid " + the argument type as the device gives it.
    static QString propertyPanelInvalidArgument(const QString& type);
};

} // namespace shell
