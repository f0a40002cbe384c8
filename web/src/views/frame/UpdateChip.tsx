// The notice of a newer release, left of the maker caption. Absent while the build has no
// update service or account page.
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import { useEffect, useState } from 'react';
import { hostBridge } from '../../bridge/hostBridge';
import { ACCOUNT_PAGE } from '../../frame/externalAddresses';
import { checkForUpdate, useUpdateStatus } from '../../frame/updateCheck';
import { useText } from '../../texts/translate';

export function UpdateChip() {
  const { latest, hasUpdate } = useUpdateStatus();
  const text = useText();
  const [dismissed, setDismissed] = useState(false);
  useEffect(() => {
    void checkForUpdate();
  }, []);
  if (!hasUpdate || !latest || dismissed || ACCOUNT_PAGE === '') return null;
  return (
    <Tooltip title={text('updateTooltip')}>
      <Chip
        size="small"
        variant="outlined"
        label={text('updateChip', { version: latest })}
        onClick={() => hostBridge.openUrl(ACCOUNT_PAGE)}
        onDelete={() => setDismissed(true)}
        sx={{ color: '#ffab00', borderColor: '#ffab00', height: 20, fontSize: 11, '& .MuiChip-deleteIcon': { color: '#ffab00' } }}
      />
    </Tooltip>
  );
}
