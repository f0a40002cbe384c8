// About: the product, its version and what this build is made of, each licence text on demand.
import { Fragment, useMemo, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import ButtonBase from '@mui/material/ButtonBase';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import Divider from '@mui/material/Divider';
import Link from '@mui/material/Link';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { hostBridge } from '../../bridge/hostBridge';
import { DEVELOPER_PAGE } from '../../frame/externalAddresses';
import { NATIVE_CREDITS, packageNotices, PAGE_VERSION, splitPackageKey, usedInText, type NativeCredit } from '../../frame/licenses';
import { MONO_FONT } from '../../theme/theme';

function UrlLink({ url, children, sx }: { url: string; children: ReactNode; sx?: object }) {
  if (!url) return <>{children}</>;
  return (
    <Link
      href={url}
      onClick={(e) => {
        e.preventDefault();
        hostBridge.openUrl(url);
      }}
      sx={{ cursor: 'pointer', ...sx }}
    >
      {children}
    </Link>
  );
}

function Toggle({ label, open, onToggle }: { label: string; open: boolean; onToggle: () => void }) {
  return (
    <Tooltip title={open ? 'Hide license text' : 'Show license text'}>
      <ButtonBase aria-expanded={open} onClick={onToggle} sx={{ fontSize: 'inherit', gap: 0.5, px: 0.5, borderRadius: 1, '&:focus-visible': { outline: '2px solid #4fc3f7' } }}>
        {label}
        <Box component="span" aria-hidden="true" data-license-arrow="" sx={{ display: 'inline-block', transition: 'transform 150ms', transform: open ? 'rotate(180deg)' : 'none' }}>
          ▾
        </Box>
      </ButtonBase>
    </Tooltip>
  );
}

function LicenseText({ text }: { text: string }) {
  return (
    <Box data-license-text="" sx={{ fontFamily: MONO_FONT, fontSize: '0.65rem', whiteSpace: 'pre-wrap', maxHeight: 180, overflowY: 'auto', p: 1, my: 0.5, background: 'rgba(255,255,255,0.06)', borderRadius: 1 }}>
      {text}
    </Box>
  );
}

const licenseNames = (l: string | string[]) => (Array.isArray(l) ? l.join(', ') : l);

export function LicensesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [openKey, setOpenKey] = useState<string | null>(null);
  const packages = useMemo(() => packageNotices(), []);
  const toggle = (key: string) => setOpenKey((k) => (k === key ? null : key));
  const core = NATIVE_CREDITS.filter((c) => c.category === 'core');
  const sdks = NATIVE_CREDITS.filter((c) => c.category === 'sdk');
  const backend = NATIVE_CREDITS.filter((c) => c.category === 'backend');

  const headed = (c: NativeCredit, small: boolean) => {
    const key = `native:${c.name}`;
    return (
      <Box key={key} sx={{ mb: 1, fontSize: small ? 13 : 14 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
          <UrlLink url={c.url}>
            <b>{c.name}</b>
          </UrlLink>
          {c.licenseText ? <Toggle label={c.license} open={openKey === key} onToggle={() => toggle(key)} /> : c.license}
        </Box>
        {!small && c.description && <Typography variant="body2" sx={{ opacity: 0.8 }}>{c.description}</Typography>}
        {openKey === key && <LicenseText text={c.licenseText} />}
      </Box>
    );
  };

  const cell = { py: 0.5, pr: 1.5, verticalAlign: 'top', fontSize: 13, borderBottom: '1px solid rgba(255,255,255,0.08)' } as const;
  return (
    <Dialog open={open} onClose={onClose} maxWidth="md" fullWidth scroll="paper" data-licenses-dialog="" slotProps={{ paper: { sx: { maxHeight: '85vh' } } }}>
      <DialogContent>
        <Box sx={{ textAlign: 'center', mb: 2 }}>
          <Typography variant="h5" sx={{ fontWeight: 700 }}>
            Kelvorin
          </Typography>
          <Typography variant="body2">v{PAGE_VERSION}</Typography>
          <Typography variant="body2">
            Developed by <UrlLink url={DEVELOPER_PAGE}>the Kelvorin developers</UrlLink>
          </Typography>
          <Typography variant="caption">© Kelvorin developers. All rights reserved.</Typography>
        </Box>
        <Divider />
        <Typography variant="h6" sx={{ mt: 1.5, mb: 1 }}>
          {core.length > 0 ? 'Core & Plugin SDKs' : 'Plugin SDKs'}
        </Typography>
        {core.map((c) => headed(c, false))}
        {sdks.map((c) => headed(c, true))}
        {backend.length > 0 && (
          <>
            <Divider />
            <Typography variant="h6" sx={{ mt: 1.5, mb: 1 }}>
              Backend Dependencies
            </Typography>
            <Box component="table" data-backend-table="" sx={{ width: '100%', borderCollapse: 'collapse', mb: 2 }}>
              <thead>
                <tr>
                  {['Library', 'License', 'Used in'].map((h) => (
                    <Box component="th" key={h} sx={{ ...cell, textAlign: 'left' }}>
                      {h}
                    </Box>
                  ))}
                </tr>
              </thead>
              <tbody>
                {backend.map((c) => {
                  const key = `native:${c.name}`;
                  return (
                    <Fragment key={key}>
                      <tr>
                        <Box component="td" sx={cell}>
                          <UrlLink url={c.url}>{c.name}</UrlLink>
                        </Box>
                        <Box component="td" sx={cell}>
                          {c.licenseText ? <Toggle label={c.license} open={openKey === key} onToggle={() => toggle(key)} /> : c.license}
                        </Box>
                        <Box component="td" sx={cell}>
                          {usedInText(c.platforms)}
                        </Box>
                      </tr>
                      {openKey === key && (
                        <tr>
                          <td colSpan={3}>
                            <LicenseText text={c.licenseText} />
                          </td>
                        </tr>
                      )}
                    </Fragment>
                  );
                })}
              </tbody>
            </Box>
          </>
        )}
        <Divider />
        <Typography variant="h6" sx={{ mt: 1.5, mb: 1 }}>
          Frontend Dependencies
        </Typography>
        <Box sx={{ maxHeight: 320, overflowY: 'auto' }}>
          <Box component="table" data-frontend-table="" sx={{ width: '100%', borderCollapse: 'collapse' }}>
            <thead>
              <tr>
                {['Package', 'License', 'Publisher', 'Repository'].map((h) => (
                  <Box component="th" key={h} sx={{ ...cell, textAlign: 'left', position: 'sticky', top: 0, background: '#2a2f33', zIndex: 1 }}>
                    {h}
                  </Box>
                ))}
              </tr>
            </thead>
            <tbody>
              {packages.length === 0 ? (
                <tr>
                  <Box component="td" colSpan={4} sx={cell}>
                    License information is not generated yet. It will be generated automatically at build time.
                  </Box>
                </tr>
              ) : (
                packages.map((p) => {
                  const key = `dep:${p.key}`;
                  const { name, version } = splitPackageKey(p.key);
                  return (
                    <Fragment key={key}>
                      <tr data-package-row={p.key}>
                        <Box component="td" sx={cell}>
                          <b>{name}</b> <small>{version}</small>
                        </Box>
                        <Box component="td" sx={cell}>
                          {p.licenseText ? <Toggle label={licenseNames(p.licenses)} open={openKey === key} onToggle={() => toggle(key)} /> : licenseNames(p.licenses)}
                        </Box>
                        <Box component="td" sx={cell}>
                          {p.publisher}
                        </Box>
                        <Box component="td" sx={{ ...cell, maxWidth: 220, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                          {p.repository ? <UrlLink url={p.repository}>{p.repository}</UrlLink> : '-'}
                        </Box>
                      </tr>
                      {openKey === key && (
                        <tr>
                          <td colSpan={4}>
                            <LicenseText text={p.licenseText} />
                          </td>
                        </tr>
                      )}
                    </Fragment>
                  );
                })
              )}
            </tbody>
          </Box>
        </Box>
      </DialogContent>
      <DialogActions>
        <Button color="inherit" onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
