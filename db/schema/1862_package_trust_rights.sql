-- The signing keys pinned for subordinate organizations, the demand for
-- signatures and the per-link archive passwords are the administrators' to
-- keep: clerks read them, and add a pin only as a first signed package
-- arrives (the groups' rights are otherwise as before).
CREATE OR REPLACE FUNCTION varnel_grant_network_rights() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public
AS $$
DECLARE
  clerks text;
  admins text;
  v record;
  guarded text := 'public.sys_operate, public.sys_role, public.sys_role_right, public.sys_user_right, '
                  'public.t_rights_fun, public.t_function, public.t_toolbar, public.sys_login_role, '
                  'public.sys_network, public.sys_schema_version, public.sys_package_trust, '
                  'public.sys_link_password';
BEGIN
  SELECT n.CLERKS, n.ADMINS INTO clerks, admins FROM public.SYS_NETWORK n;
  IF clerks IS NULL THEN
    RETURN;
  END IF;
  EXECUTE format('GRANT USAGE ON SCHEMA public, sys_catalog TO %I', clerks);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %I', clerks);
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA sys_catalog TO %I', clerks);
  EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %I', clerks);
  EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %s FROM %I', guarded, clerks);
  EXECUTE format('GRANT UPDATE (sys_pid, loginip) ON public.sys_operate TO %I', clerks);
  EXECUTE format('REVOKE SELECT, UPDATE, DELETE, TRUNCATE ON public.loginfo FROM %I', clerks);
  EXECUTE format('GRANT INSERT ON public.loginfo TO %I', clerks);
  EXECUTE format('GRANT EXECUTE ON FUNCTION public.varnel_set_own_password(text) TO %I', clerks);
  -- A clerk's import pins the key of an organization's first signed
  -- package; no clerk changes or removes a pin.
  EXECUTE format('REVOKE UPDATE, DELETE, TRUNCATE ON public.sys_package_signer FROM %I', clerks);

  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON public.sys_operate, public.sys_role, '
                 'public.sys_role_right, public.sys_user_right, public.t_rights_fun, public.sys_login_role '
                 'TO %I', admins);
  EXECUTE format('GRANT SELECT, DELETE ON public.loginfo TO %I', admins);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON public.sys_package_signer, public.sys_package_trust, '
                 'public.sys_link_password TO %I', admins);

  -- A clerk's own user row is the only one whose login claim he changes.
  ALTER TABLE public.sys_operate ENABLE ROW LEVEL SECURITY;
  DROP POLICY IF EXISTS varnel_read ON public.sys_operate;
  DROP POLICY IF EXISTS varnel_own_claim ON public.sys_operate;
  DROP POLICY IF EXISTS varnel_administration ON public.sys_operate;
  CREATE POLICY varnel_read ON public.sys_operate FOR SELECT USING (true);
  EXECUTE format('CREATE POLICY varnel_own_claim ON public.sys_operate FOR UPDATE TO %I '
                 'USING (userid IN (SELECT r.userid FROM public.sys_login_role r WHERE r.rolename = current_user)) '
                 'WITH CHECK (userid IN (SELECT r.userid FROM public.sys_login_role r '
                 'WHERE r.rolename = current_user))', clerks);
  EXECUTE format('CREATE POLICY varnel_administration ON public.sys_operate TO %I USING (true) WITH CHECK (true)',
                 admins);

  FOR v IN SELECT n.nspname, c.relname FROM pg_catalog.pg_class c
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
            WHERE c.relkind = 'v' AND n.nspname IN ('public', 'sys_catalog') LOOP
    EXECUTE format('ALTER VIEW %I.%I SET (security_invoker = true)', v.nspname, v.relname);
  END LOOP;
END $$;
