#include "quorvane_m/shell/app_localizations.h"

namespace shell {

namespace {
QString quoted(const QString& name)
{
    return '"' + name + '"';
}
} // namespace

QString AppLocalizations::configurationUploaded(const QString& name)
{
    return "Configuration " + quoted(name) + " uploaded";
}

QString AppLocalizations::functionResult(const QString& text)
{
    return functionResultCaption + ": " + text;
}

QString AppLocalizations::functionResultTitle(const QString& name)
{
    return name.isEmpty() ? functionResultCaption
                          : functionResultCaption + QString::fromUtf8(" \u2014 ") + name;
}

QString AppLocalizations::errorExecutingProcedureWith(const QString& error)
{
    return errorExecutingProcedure + ": " + error;
}

QString AppLocalizations::deleteFB(const QString& name)
{
    return "Delete " + name + "?";
}

QString AppLocalizations::noMatches(const QString& query)
{
    return "No matches " + quoted(query);
}

QString AppLocalizations::failedToLoadDeviceConfigurationTo(const QString& deviceId)
{
    return "Failed to load device configuration to device " + deviceId;
}

QString AppLocalizations::loadConfigurationMessage(const QString& name)
{
    return "Load " + quoted(name) + "? This will change the device configuration.";
}

QString AppLocalizations::overwriteConfigurationMessage(const QString& name)
{
    return quoted(name) + " already exists. Overwrite it?";
}

QString AppLocalizations::removeInputPort(const QString& signalName)
{
    return "Remove " + signalName + " from inputPort";
}

QString AppLocalizations::saveConfigurationMessage(const QString& name)
{
    return "Overwrite " + quoted(name) + " with the current device configuration?";
}

QString AppLocalizations::removeSubdeviceConfirmation(const QString& label)
{
    return "Remove " + quoted(label) +
           " from this group? It will be disconnected and taken out of the group, and will not "
           "come back on reconnect.";
}

QString AppLocalizations::removeSubdeviceOfflineConfirmation(const QString& serial)
{
    return "Remove " + quoted(serial) +
           " from this group? It is not connected, so it will just be taken out of the "
           "group\u2019s member list.";
}

QString AppLocalizations::removeSubdeviceDone(const QString& label)
{
    return quoted(label) + " was removed from the group";
}

QString AppLocalizations::removeSubdeviceFailed(const QString& label)
{
    return "Could not remove " + quoted(label) + " from the group";
}

QString AppLocalizations::removeSubdeviceSetupUpdated(const QString& setupName)
{
    return "Group setup " + quoted(setupName) + " no longer includes it";
}

QString AppLocalizations::inactive_signals_warning(const QString& names)
{
    return "Inactive signals: " + names;
}

QString AppLocalizations::propertyBatchApplyFailed(int failures, int total)
{
    return QString("Device rejected the value on %1 of %2 channels").arg(failures).arg(total);
}

QString AppLocalizations::delete_view_title(const QString& name)
{
    return "DELETE " + name + "?";
}

QString AppLocalizations::save_view_export_title(const QString& fileName)
{
    return "Save " + fileName;
}

QString AppLocalizations::configurationOtherModelMessage(const QString& sourceLabel,
                                                         const QString& sourceSerial,
                                                         const QString& destinationLabel)
{
    return "This configuration was created on " + sourceLabel + " (serial " + sourceSerial +
           "). This device is " + destinationLabel +
           ". Signal references will be repointed, but inputs with no matching channel stay "
           "disconnected. Load it anyway?";
}

QString AppLocalizations::configurationOtherModulesMessage(const QString& sourceLabel,
                                                           const QString& sourceModules,
                                                           const QString& destinationModules)
{
    return "This setup was created on a " + sourceLabel +
           " with different modules.\n\nSetup: " + sourceModules +
           "\nThis device: " + destinationModules +
           "\n\nSignal references will be repointed, but inputs on modules this device does not "
           "have stay disconnected. Load it anyway?";
}

QString AppLocalizations::configurationRetargeted(const QString& serial)
{
    return "Adapted from device " + serial + " \u2014 signal references now point at this device";
}

QString AppLocalizations::configurationUploadNoPermission(const QString& path)
{
    return "No permission to write the configuration at " + path;
}

QString AppLocalizations::createFolderNoPermission(const QString& path)
{
    return "You don't have permission to create a folder in " + path;
}

QString AppLocalizations::loadLocalSetupMessage(const QString& name)
{
    return "Load " + quoted(name) + "? This will replace the current device configuration.";
}

QString AppLocalizations::localSetupSaved(const QString& name)
{
    return "Setup " + quoted(name) + " saved";
}

QString AppLocalizations::qmsFolderNoPermission(const QString& path)
{
    return "No permission to create the setup folder at " + path;
}

QString AppLocalizations::recorderSignalOptionsTitle(const QString& axisName)
{
    return axisName + " OPTIONS";
}

QString AppLocalizations::recorderWindowSizeRange(const QString& maximum)
{
    return "Window size must be greater than 0.5s and less than " + maximum + "s";
}

QString AppLocalizations::saveSetupFailed(const QString& name)
{
    return "Failed to save setup " + quoted(name);
}

QString AppLocalizations::setupApplied(const QString& name)
{
    return "Applied " + quoted(name) + " to this device";
}

QString AppLocalizations::setupCopiedToLocal(const QString& name)
{
    return "Setup " + quoted(name) + " copied to local setups";
}

QString AppLocalizations::setupDeviceLoadFailed(const QString& name)
{
    return "Device failed to load setup " + quoted(name);
}

QString AppLocalizations::setupsFolderMissing(const QString& path)
{
    return "Setups folder is not accessible: " + path;
}

QString AppLocalizations::setupsGroupApplied(const QString& name, int count)
{
    return "Applied " + quoted(name) + " to " + QString::number(count) + " devices";
}

QString AppLocalizations::setupsGroupApplyFailed(const QString& name, const QString& list)
{
    return "Could not apply " + quoted(name) + " to " + list;
}

QString AppLocalizations::setupsGroupKeptOwnConfig(const QString& name, const QString& list)
{
    return "Saved " + quoted(name) + " \u2014 " + list + " kept the configuration they were on";
}

QString AppLocalizations::setupsGroupMemberSynced(const QString& name)
{
    return "Group setup " + quoted(name) + " updated with this device's configuration";
}

QString AppLocalizations::setupsGroupMissingMembers(const QString& name, const QString& list)
{
    return quoted(name) + " was saved from devices that are not in this group: " + list;
}

QString AppLocalizations::setupsGroupNotStored(const QString& name, const QString& list)
{
    return "Saved " + quoted(name) + ", but " + list + " could not store it";
}

QString AppLocalizations::setupsGroupNotStoredBadName(const QString& name)
{
    return "Saved " + quoted(name) +
           " on this device only \u2014 the devices cannot store a name with anything but "
           "letters, digits, _ - .";
}

QString AppLocalizations::setupsGroupSavedPartial(const QString& name, const QString& list)
{
    return "Saved " + quoted(name) + " without " + list + " \u2014 not connected";
}

QString AppLocalizations::viewsOtherModelMessage(const QString& sourceLabel,
                                                 const QString& sourceSerial,
                                                 const QString& destinationLabel)
{
    return "These views were created on " + sourceLabel + " (serial " + sourceSerial +
           "). This device is " + destinationLabel +
           ". Signal references will be repointed, but widgets bound to channels this device "
           "does not have stay blank. Load them anyway?";
}

QString AppLocalizations::overwriteSetupMessage(const QString& name)
{
    return quoted(name) + " already exists and will be overwritten.";
}

QString AppLocalizations::setupDeviceNotFound(const QString& label)
{
    return "The device of this setup (" + label + ") was not found";
}

QString AppLocalizations::setupGroupNotReachable(const QString& name, const QString& list)
{
    return "The devices of group " + quoted(name) + " were not found: " + list;
}

QString AppLocalizations::openSetupWhileConnectedMessage(const QString& name, const QString& device)
{
    return quoted(name) + " was opened while " + device + " is connected. Disconnect and open it?";
}

QString AppLocalizations::pleaseSelectAtLeastSignals(int count)
{
    return "Please select at least " + QString::number(count) + " signals!";
}

QString AppLocalizations::loadingWith(const QString& text)
{
    return "Loading " + text + " ...";
}

QString AppLocalizations::selectedCount(int count)
{
    return QString::number(count) + " selected";
}

QString AppLocalizations::fileSizeBytes(qint64 bytes)
{
    return "File size: " + QString::number(bytes) + "B";
}

QString AppLocalizations::deleteFolderMessage(const QString& name)
{
    return quoted(name) + " and all its contents will be permanently deleted.";
}

namespace {
QString sftpItemCountText(int count)
{
    return QString::number(count) + (count < 2 ? " item" : " items");
}
} // namespace

QString AppLocalizations::deleteItemsTitle(int count)
{
    return "Delete " + sftpItemCountText(count) + "?";
}

QString AppLocalizations::deleteItemsMessage(int count)
{
    return sftpItemCountText(count) + " will be permanently deleted.";
}

QString AppLocalizations::failedToDeleteItems(int count)
{
    return "Failed to delete " + sftpItemCountText(count) + "!";
}

QString AppLocalizations::downloadedTo(const QString& path)
{
    return "Downloaded to " + path;
}

QString AppLocalizations::saveFileTitle(const QString& name)
{
    return "Save " + name;
}

QString AppLocalizations::hostKeyChanged(const QString& host, const QString& fingerprint)
{
    return "Host key of " + host + " has changed (" + fingerprint + ") — connection refused";
}

QString AppLocalizations::trustNewHostKeyMessage(const QString& host)
{
    return "Only trust the new key if " + host + " was replaced or reinstalled.";
}

QString AppLocalizations::saveSetupFileFailed(const QString& name)
{
    return "Failed to save setup file for " + quoted(name);
}

QString AppLocalizations::saveSetupFailedWith(const QString& error)
{
    return "Failed to save setup: " + error;
}

QString AppLocalizations::setupsGroupNoOwnSerial(const QString& name, const QString& list)
{
    return "Saved " + quoted(name) + " — " + list +
           " have no serial number of their own, so their configurations were not stored";
}

QString AppLocalizations::checkingMember(const QString& label)
{
    return "Checking " + label + " ...";
}

QString AppLocalizations::applyingToMember(const QString& label)
{
    return "Applying to " + label + " ...";
}

// The SETUPS tab and the device setups page.

QString AppLocalizations::failedToCreateSetup(const QString& error)
{
    return "Failed to create setup: " + error;
}

QString AppLocalizations::setupCreated(const QString& name)
{
    return "Setup " + quoted(name) + " created";
}

QString AppLocalizations::failedToRenameSetup(const QString& error)
{
    return "Failed to rename setup: " + error;
}

QString AppLocalizations::renamedTo(const QString& name)
{
    return "Renamed to " + quoted(name);
}

QString AppLocalizations::failedToDeleteSetup(const QString& error)
{
    return "Failed to delete setup: " + error;
}

QString AppLocalizations::setupDeleted(const QString& name)
{
    return "Setup " + quoted(name) + " deleted";
}

QString AppLocalizations::deleteSetupBothMessage(const QString& name)
{
    return quoted(name) +
           " has both a device configuration and a .qms file. What do you want to delete?";
}

QString AppLocalizations::deleteSetupMessage(const QString& name)
{
    return quoted(name) + " will be permanently deleted.";
}

QString AppLocalizations::updatingIconFor(const QString& name)
{
    return "Updating icon for " + name + " ...";
}

QString AppLocalizations::removingIconFor(const QString& name)
{
    return "Removing icon for " + name + " ...";
}

QString AppLocalizations::failedToSetIcon(const QString& error)
{
    return "Failed to set icon: " + error;
}

QString AppLocalizations::failedToRemoveIcon(const QString& error)
{
    return "Failed to remove icon: " + error;
}

QString AppLocalizations::failedToSaveIcon(const QString& cause)
{
    return "Failed to save icon: " + cause;
}

QString AppLocalizations::iconSetFor(const QString& name)
{
    return "Icon set for " + quoted(name);
}

QString AppLocalizations::iconRemovedFor(const QString& name)
{
    return "Icon removed for " + quoted(name);
}

QString AppLocalizations::iconShownUntilRefresh(const QString& name)
{
    return "Icon for " + quoted(name) + " is shown until the next refresh — SFTP is not connected";
}

QString AppLocalizations::downloadingSetup(const QString& name)
{
    return "Downloading " + name + " ...";
}

QString AppLocalizations::failedToDownload(const QString& name)
{
    return "Failed to download " + quoted(name);
}

QString AppLocalizations::failedToDownloadWith(const QString& error)
{
    return "Failed to download: " + error;
}

QString AppLocalizations::loadSetupMessage(const QString& name)
{
    return "Load " + quoted(name) + "? This will change the device configuration.";
}

QString AppLocalizations::failedToLoadSetupFileFor(const QString& name)
{
    return "Failed to load setup file for " + quoted(name);
}

QString AppLocalizations::failedToLoadSetupWith(const QString& error)
{
    return "Failed to load setup: " + error;
}

QString AppLocalizations::uploadingFile(const QString& fileName)
{
    return "Uploading " + fileName + " ...";
}

QString AppLocalizations::failedToUploadWith(const QString& error)
{
    return "Failed to upload: " + error;
}

QString AppLocalizations::cannotUploadFile(const QString& fileName, const QString& reason)
{
    return "Cannot upload " + quoted(fileName) + ": " + reason;
}

QString AppLocalizations::cannotApplySetup(const QString& name, const QString& reason)
{
    return "Cannot apply " + quoted(name) + " to this device: " + reason;
}

QString AppLocalizations::loadingViewsFrom(const QString& name)
{
    return "Loading views from " + name + " ...";
}

QString AppLocalizations::failedToLoadViewsFrom(const QString& name)
{
    return "Failed to load views from " + quoted(name);
}

QString AppLocalizations::failedToLoadViewsWith(const QString& error)
{
    return "Failed to load views: " + error;
}

QString AppLocalizations::memberNotConnected(const QString& label)
{
    return label + " is not connected";
}

// The instrument settings page.
QString AppLocalizations::deleteWidgetQuestion(const QString& kind)
{
    return "DELETE " + kind + " WIDGET?";
}

// The local setups.

QString AppLocalizations::savingSetup(const QString& name)
{
    return "Saving " + quoted(name) + " ...";
}

QString AppLocalizations::deleteLocalSetupFailed(const QString& name)
{
    return "Failed to delete setup " + quoted(name);
}

QString AppLocalizations::setLocalIconFailed(const QString& name)
{
    return "Failed to set icon for " + quoted(name);
}

QString AppLocalizations::removeLocalIconFailed(const QString& name)
{
    return "Failed to remove icon for " + quoted(name);
}

QString AppLocalizations::exportFailed(const QString& name)
{
    return "Failed to export " + quoted(name);
}

QString AppLocalizations::exportFailedWith(const QString& error)
{
    return "Failed to export: " + error;
}

QString AppLocalizations::exportTitle(const QString& name)
{
    return "Save " + name + ".qms";
}

QString AppLocalizations::importingFile(const QString& fileName)
{
    return "Importing " + fileName + " ...";
}

QString AppLocalizations::importFailed(const QString& fileName)
{
    return "Failed to import " + fileName;
}

QString AppLocalizations::importFailedWith(const QString& error)
{
    return "Failed to import: " + error;
}

QString AppLocalizations::setupImported(const QString& name)
{
    return "Setup " + quoted(name) + " imported";
}

QString AppLocalizations::copyingSetup(const QString& name)
{
    return "Copying " + quoted(name) + " ...";
}

QString AppLocalizations::copyFailed(const QString& name)
{
    return "Failed to copy " + quoted(name);
}

QString AppLocalizations::copyFailedWith(const QString& error)
{
    return "Failed to copy: " + error;
}

// The vector scope's slots and the general property's arguments.

QString AppLocalizations::scopePanelVoltageOf(int phase)
{
    return "U" + QString::number(phase) + " (Voltage)";
}

QString AppLocalizations::scopePanelCurrentOf(int phase)
{
    return "I" + QString::number(phase) + " (Current)";
}

QString AppLocalizations::scopePanelPhaseOf(int phase)
{
    return "φ" + QString::number(phase) + " (Phase)";
}

QString AppLocalizations::scopePanelVoltageAngleOf(int phase)
{
    return "φU" + QString::number(phase) + " (Voltage Angle)";
}

QString AppLocalizations::propertyPanelInvalidArgument(const QString& type)
{
    return "Invalid " + type;
}

} // namespace shell
